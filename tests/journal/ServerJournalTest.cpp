#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "../support/PgServer.h"
#include "journal/JournalStore.h"
#include "journal/ServerJournal.h"

namespace kestrun::journal {
namespace {

namespace fs = std::filesystem;

fs::path Fresh(const std::string& name) {
  const fs::path dir =
      fs::path(testing::TempDir()) / ("server-journal-" + std::to_string(::getpid()) + "-" + name);
  fs::remove_all(dir);
  return dir;
}

TEST(ServerJournalTest, MaskedUrlHidesThePassword) {
  const struct {
    std::string url, shown;
  } rows[] = {
      {"postgresql://fleet:s3cret@db.example/journal", "postgresql://fleet:***@db.example/journal"},
      {"postgres://fleet:p@ss@db/j?sslmode=require", "postgres://fleet:***@db/j?sslmode=require"},
      {"postgresql://fleet@db/journal?password=s3cret&sslmode=require",
       "postgresql://fleet@db/journal?password=***&sslmode=require"},
      {"postgresql:///journal?host=/tmp/x&password=s3cret", "postgresql:///journal?host=/tmp/x&password=***"},
      {"postgresql://fleet@db/journal", "postgresql://fleet@db/journal"},
      {"postgresql://db:5433/journal?user=a@b", "postgresql://db:5433/journal?user=a@b"},
  };
  for (const auto& row : rows) EXPECT_EQ(MaskedUrl(row.url), row.shown) << row.url;
}

// No server answers: the store opens all the same, says so once without the
// password, keeps the rows locally, and refuses claims and pushes.
TEST(ServerJournalTest, AnUnreachableServerIsAWarningAndRowsStayLocal) {
  const fs::path dir = Fresh("away");
  const std::string url = "postgresql://kestrun:s3cret@/kestrun?host=" + (dir / "no-server").string();
  CJournalStore store;
  std::string error;
  ASSERT_TRUE(store.Open(url, (dir / "outbox.sqlite").string(), error)) << error;
  EXPECT_TRUE(store.Shared());
  EXPECT_FALSE(store.ServerReachable());
  const std::string warning = store.TakeWarning();
  EXPECT_NE(warning.find("kestrun:***@"), std::string::npos) << warning;
  EXPECT_EQ(warning.find("s3cret"), std::string::npos) << warning;
  EXPECT_EQ(store.TakeWarning(), "");

  JournalRow row;
  ASSERT_TRUE(store.Append(row, error)) << error;
  EXPECT_FALSE(row.sent);
  int index = 7;
  EXPECT_FALSE(store.Claim("fleet.csv", {"a"}, "A", index, error));
  EXPECT_EQ(index, -1);
  EXPECT_EQ(error.find("s3cret"), std::string::npos) << error;
  int sent = 7, waiting = 0;
  EXPECT_FALSE(store.Push(sent, waiting, error));
  EXPECT_EQ(sent, 0);
  EXPECT_EQ(waiting, 1);
  EXPECT_EQ(store.TakeWarning(), "");  // still the same absence: not said again
}

class ServerJournalServerTest : public testing::Test {
 protected:
  void SetUp() override {
    if (!server_.Missing().empty()) GTEST_SKIP() << server_.Missing();
    std::string error;
    ASSERT_TRUE(server_.Start(error)) << error;
  }

  // The ids the server holds for rows of `station`, and how many rows that is.
  std::multiset<std::string> ServerIds(const std::string& station) {
    std::vector<std::string> ids;
    std::string error;
    EXPECT_TRUE(server_.Query("SELECT id FROM rv450_journal WHERE station = '" + station + "'", ids, error))
        << error;
    return {ids.begin(), ids.end()};
  }

  test::CPgServer server_;
};

// Rows reach the server while it is up, wait while it is stopped mid-batch,
// and all arrive exactly once after it is back: with the next row (appended
// alone or as a batch) or with a push, and again after the local marks were
// lost (a crash between the server's commit and the mark).
TEST_F(ServerJournalServerTest, StoppedMidBatchEveryRowArrivesOnce) {
  enum class Resume { kNextRow, kNextBatch, kPush };
  const struct {
    std::string name;
    Resume resume;  // also: kNextBatch appends every time with AppendAll
  } cases[] = {{"next-row", Resume::kNextRow}, {"next-batch", Resume::kNextBatch}, {"push", Resume::kPush}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path dir = Fresh(c.name);
    const std::string outbox = (dir / "outbox.sqlite").string();
    CJournalStore store;
    std::string error;
    ASSERT_TRUE(store.Open(server_.Url("s3cret"), outbox, error)) << error;
    EXPECT_TRUE(store.ServerReachable());
    EXPECT_EQ(store.warning(), "");
    store.SetRetryDelay(std::chrono::milliseconds(0));
    std::set<std::string> ids;
    auto append = [&](int count, bool arrives) {
      std::vector<JournalRow> rows(static_cast<std::size_t>(count));
      for (JournalRow& row : rows) {
        row.station = c.name;
        row.message = std::string("a tracker's bytes: \xff\xc0\0 end", 22);
      }
      std::vector<std::string> errors;
      if (c.resume == Resume::kNextBatch)
        ASSERT_TRUE(store.AppendAll(rows, errors));
      else
        for (JournalRow& row : rows) ASSERT_TRUE(store.Append(row, error)) << error;
      for (const JournalRow& row : rows) {
        EXPECT_EQ(row.sent, arrives);
        ids.insert(row.id);
      }
    };
    append(3, true);
    ASSERT_TRUE(server_.Stop(error)) << error;
    append(3, false);
    EXPECT_FALSE(store.ServerReachable());
    const std::string warning = store.TakeWarning();
    EXPECT_NE(warning.find(outbox), std::string::npos) << warning;
    EXPECT_EQ(warning.find("s3cret"), std::string::npos) << warning;
    EXPECT_EQ(store.TakeWarning(), "");
    ASSERT_TRUE(server_.Start(error)) << error;
    int sent = 0, waiting = 0;
    if (c.resume == Resume::kPush) {
      ASSERT_TRUE(store.Push(sent, waiting, error)) << error;
      EXPECT_EQ(sent, 3);
      EXPECT_EQ(waiting, 0);
    } else {
      append(2, true);
    }
    EXPECT_EQ(ServerIds(c.name), std::multiset<std::string>(ids.begin(), ids.end()));

    // Every local mark lost: the rows go again and the server keeps one of each.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(outbox.c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, "UPDATE journal SET sent = 0", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    ASSERT_TRUE(store.Push(sent, waiting, error)) << error;
    EXPECT_EQ(ids.size(), c.resume == Resume::kPush ? 6u : 8u);
    EXPECT_EQ(sent, static_cast<int>(ids.size()));
    EXPECT_EQ(ServerIds(c.name), std::multiset<std::string>(ids.begin(), ids.end()));
  }
}

// Rows each station dealt before it used the server reach it on first use: a
// row free there becomes the claim's, one held for another IMEI stays with
// its holder and stops both trackers at the station that dealt it too. Then
// two stations deal rows of one table at once through the server: no row
// goes to two trackers, and each tracker gets its own row back, also from
// the station's local journal afterwards.
TEST_F(ServerJournalServerTest, ClaimsFromTwoStationsNeverShareARow) {
  const fs::path dir = Fresh("claims");
  std::vector<std::string> rowIds;
  for (int i = 0; i < 15; ++i) rowIds.push_back(RowClaimId("fleet.csv", std::to_string(i)));
  const struct {
    int station, row;
    std::string imei;
  } local[] = {{0, 0, "L-a"}, {0, 1, "L-b"}, {1, 0, "L-c"}, {1, 2, "L-d"}};
  for (const auto& claim : local) {
    CJournal journal;
    std::string error;
    int index = 7;
    ASSERT_TRUE(journal.Open((dir / ("outbox" + std::to_string(claim.station))).string(), error)) << error;
    ASSERT_TRUE(
        journal.Claim("fleet.csv", {rowIds[static_cast<std::size_t>(claim.row)]}, claim.imei, index, error));
  }
  CJournalStore stations[2];
  std::string error;
  for (int i = 0; i < 2; ++i)
    ASSERT_TRUE(stations[i].Open(server_.Url(), (dir / ("outbox" + std::to_string(i))).string(), error))
        << error;
  const struct {
    int station;
    std::string imei;
    int index;  // -2: stopped, naming L-a and L-c
  } sent[] = {{1, "L-c", -2}, {1, "L-a", -2}, {0, "L-a", 0}, {1, "L-b", 1}, {0, "L-d", 2}};
  for (const auto& step : sent) {
    int index = 7;
    const bool dealt = stations[step.station].Claim("fleet.csv", rowIds, step.imei, index, error);
    EXPECT_EQ(dealt ? index : -2, step.index) << step.imei << ": " << error;
    if (!dealt) {
      EXPECT_NE(error.find("held by L-c in this station's journal but by L-a on the shared journal"),
                std::string::npos)
          << error;
    }
  }
  const std::set<int> before = {0, 1, 2};

  // Five trackers at each station, claimed side by side.
  int dealt[2][5];
  std::thread threads[2];
  for (int s = 0; s < 2; ++s)
    threads[s] = std::thread([&, s] {
      for (int t = 0; t < 5; ++t) {
        std::string why;
        const std::string imei = std::to_string(s) + "-" + std::to_string(t);
        if (!stations[s].Claim("fleet.csv", rowIds, imei, dealt[s][t], why)) dealt[s][t] = -2;
      }
    });
  for (std::thread& t : threads) t.join();
  std::set<int> distinct;
  for (auto& station : dealt)
    for (int index : station) {
      EXPECT_TRUE(index >= 0 && !before.count(index));
      distinct.insert(index);
    }
  EXPECT_EQ(distinct.size(), 10u);

  // A tracker moved to the other station gets its row back; two rows are left for three newcomers.
  const struct {
    int station;
    std::string imei;
    int index;
  } steps[] = {
      {1, "0-3", dealt[0][3]}, {0, "1-1", dealt[1][1]}, {0, "new-a", -3}, {1, "new-b", -3}, {0, "new-c", -1}};
  std::set<int> fresh;
  for (const auto& step : steps) {
    int index = 7;
    ASSERT_TRUE(stations[step.station].Claim("fleet.csv", rowIds, step.imei, index, error)) << error;
    if (step.index == -3) {
      EXPECT_TRUE(index >= 0 && !distinct.count(index) && !before.count(index) && fresh.insert(index).second)
          << step.imei;
    } else {
      EXPECT_EQ(index, step.index) << step.imei;
    }
  }
  // The station's own journal notes what the server dealt it.
  int index = 7;
  ASSERT_TRUE(stations[1].local().Claim("fleet.csv", rowIds, "0-3", index, error)) << error;
  EXPECT_EQ(index, dealt[0][3]);
}

}  // namespace
}  // namespace kestrun::journal

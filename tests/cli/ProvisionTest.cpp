// provision end to end, in-process, against simulated trackers with distinct
// IMEIs: tables keyed by IMEI and by port, rows dealt across runs, the
// refusals the command adds to the table's own checks, --skip-done, --imei and
// --dry-run, and the retry line of a batch with failures.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "../support/SimSupport.h"
#include "../support/TestSupport.h"
#include "CliFixture.h"
#include "CliSupport.h"
#include "batch/Provision.h"
#include "cli/Cli.h"
#include "cli/RetryLine.h"
#include "journal/Journal.h"

using namespace kestrun;
using namespace kestrun::cli;
using namespace kestrun::batch;
using namespace kestrun::testing;

namespace {

class ProvisionTest : public CCliFixture {
 protected:
  void SetUp() override {
    const char* old = std::getenv("XDG_DATA_HOME");
    savedData_ = old ? std::optional<std::string>(old) : std::nullopt;
    ::setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
    env.journalPath = journal::CJournal::DefaultPath();
    WriteConfig(dir / "fleet.ini", FullValues());
  }
  void TearDown() override {
    if (savedData_)
      ::setenv("XDG_DATA_HOME", savedData_->c_str(), 1);
    else
      ::unsetenv("XDG_DATA_HOME");
  }
  void AddSimulators(std::initializer_list<int> numbers) {
    for (int n : numbers) sims[n] = StartSimulator(dir / "ports", n);
  }
  std::string Table(const std::string& name, const std::string& text) {
    std::ofstream(dir / name) << text;
    return dir / name;
  }
  Result Run(std::vector<std::string> args) {
    args.insert(args.end(), {"--pacing", "fast", "--json"});
    return RunRaw(args);
  }
  // Each port's outcome and row key from the JSON Lines of a run.
  static std::map<int, std::pair<std::string, std::string>> Outcomes(const std::string& out) {
    std::map<int, std::pair<std::string, std::string>> found;
    for (const Json& o : JsonLines(out))
      found[static_cast<int>(o["port"].number)] = {o["outcome"].string, o["rowKey"].string};
    return found;
  }
  // Whether the simulator took a settings line carrying `text`.
  bool Took(int port, const std::string& text) {
    for (const std::string& line : sims[port]->ReceivedLines())
      if (line.rfind("AT+RV", 0) == 0 && line.find(text) != std::string::npos) return true;
    return false;
  }
  bool TookAnySetting(int port) { return Took(port, "="); }

  std::map<int, std::unique_ptr<sim::CTrackerSim>> sims;
  std::optional<std::string> savedData_;
};

}  // namespace

// Runs one after another on one journal: each its table, options, the
// outcome and row key of every port, the exit status and the value each
// written tracker took.
TEST_F(ProvisionTest, TablesByImeiAndByPortSkipDoneImeiListAndDryRun) {
  AddSimulators({71, 72, 73});
  const std::string a = sim::SimImei(71), b = sim::SimImei(72);
  const std::string byImei = Table("by-imei.csv", "IMEI,RVKPN/PhoneName1\n" + a + ",Truck A\n" + b + ",\n");
  const std::string byPort =
      Table("by-port.csv", "COM;RVKPN/PhoneName1\nCOM71;Van 71\n" + dir / "ports/com72;Van 72\n");
  const std::string onlyB = Table("only-b.csv", "IMEI,RVKPN/PhoneName1\n" + b + ",\n");
  using Outcome = std::pair<std::string, std::string>;
  const std::map<int, Outcome> written = {{71, {"equal", a}}, {72, {"equal", b}}, {73, {"no-row", ""}}},
                               skipped = {{71, {"skipped", a}}, {72, {"skipped", b}}, {73, {"no-row", ""}}};
  const std::map<int, std::string> tookBoth = {{71, "Truck A"}, {72, "Driver 1"}};
  const struct {
    const char* name;
    std::string table;
    std::vector<std::string> options;
    std::map<int, Outcome> outcomes;
    int code;
    std::map<int, std::string> took;  // a value each written tracker took
  } steps[] = {
      {"by IMEI; the third has no row", byImei, {}, written, 1, tookBoth},
      {"again with --skip-done: done trackers are skipped", byImei, {"--skip-done"}, skipped, 1, {}},
      {"a third time: skipped trackers stay done", byImei, {"--skip-done"}, skipped, 1, {}},
      {"--imei writes only the trackers named",
       byImei,
       {"--imei", b},
       {{71, {"skipped", ""}}, {72, {"equal", b}}, {73, {"skipped", ""}}},
       0,
       {{72, "Driver 1"}}},
      {"--skip-done after --imei: the others are still done", byImei, {"--skip-done"}, skipped, 1, {}},
      {"a table without the first tracker's row: a row without settings",
       onlyB,
       {},
       {{71, {"no-row", ""}}, {72, {"equal", b}}, {73, {"no-row", ""}}},
       1,
       {{72, "Driver 1"}}},
      {"--skip-done reads the newest row with settings", byImei, {"--skip-done"}, skipped, 1, {}},
      {"by port",
       byPort,
       {},
       {{71, {"equal", "COM71"}}, {72, {"equal", dir / "ports/com72"}}, {73, {"no-row", ""}}},
       1,
       {{71, "Van 71"}, {72, "Van 72"}}},
      {"--skip-done rewrites trackers last set otherwise", byImei, {"--skip-done"}, written, 1, tookBoth},
      {"a dry run by port touches no port",
       byPort,
       {"--dry-run"},
       {{71, {"dry-run", "COM71"}}, {72, {"dry-run", dir / "ports/com72"}}, {73, {"no-row", ""}}},
       1,
       {}},
      {"a dry run by IMEI only identifies",
       byImei,
       {"--dry-run"},
       {{71, {"dry-run", a}}, {72, {"dry-run", b}}, {73, {"no-row", ""}}},
       1,
       {}},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    for (auto& [port, sim] : sims) sim->ClearReceived();
    std::vector<std::string> args = {"provision", dir / "fleet.ini", "--table", step.table, "-p", "71,72,73"};
    args.insert(args.end(), step.options.begin(), step.options.end());
    const Result r = Run(args);
    EXPECT_EQ(r.code, step.code) << r.err << r.out;
    EXPECT_EQ(Outcomes(r.out), step.outcomes) << r.out;
    for (auto& [port, sim] : sims) {
      const auto took = step.took.find(port);
      if (took == step.took.end())
        EXPECT_FALSE(TookAnySetting(port)) << port;
      else
        EXPECT_TRUE(Took(port, took->second)) << port;
    }
  }
  // A dry run by port shows the lines of the port's row (masked as every dry run's) and opens no port.
  sims[71]->ClearReceived();
  const Result dry = Run({"provision", dir / "fleet.ini", "--table", byPort, "-p", "71", "--dry-run"});
  std::string wouldSend;
  const std::vector<Json> dryLines = JsonLines(dry.out);  // kept: the loop reads into it
  for (const Json& line : dryLines.at(0)["wouldSend"].items) wouldSend += line.string + "\n";
  EXPECT_NE(wouldSend.find("Van 71"), std::string::npos) << dry.out;
  EXPECT_TRUE(sims[71]->ReceivedLines().empty());

  // Each tracker's journal rows carry its row key and the hash of its merged settings.
  journal::CJournal db;
  std::string error;
  ASSERT_TRUE(db.Open(env.journalPath, error)) << error;
  std::vector<journal::JournalRow> rows;
  ASSERT_TRUE(db.Rows({a, "", "", 0}, rows, error));
  ASSERT_FALSE(rows.empty());
  // The --imei run left it alone without a row of its own.
  for (const journal::JournalRow& row : rows) EXPECT_NE(row.message, kNotInImei) << row.time;
  EXPECT_EQ(rows[0].command, "provision");
  EXPECT_EQ(rows[0].rowKey, a);
  EXPECT_FALSE(rows[0].settingsHash.empty());
  // A tracker written by its port row holds other settings than by its IMEI row.
  const auto byPortRow =
      std::find_if(rows.begin(), rows.end(), [](const auto& row) { return row.rowKey == "COM71"; });
  ASSERT_NE(byPortRow, rows.end());
  EXPECT_NE(byPortRow->settingsHash, rows[0].settingsHash);
}

// Rows of a table without a key column dealt across runs sharing one journal:
// a tracker gets its own row again, a new one the next free row, and none is
// left once every row is held.
TEST_F(ProvisionTest, AssignDealsRowsOnceAcrossRuns) {
  AddSimulators({74, 75, 76});
  const std::string table = Table("dealt.csv", "RVKPN/PhoneName1\nFirst\nSecond\n");
  auto run = [&](const std::string& ports) {
    return Run({"provision", dir / "fleet.ini", "--table", table, "--assign", "-p", ports});
  };
  const Result first = run("74,75");
  ASSERT_EQ(first.code, 0) << first.err << first.out;
  auto dealt = Outcomes(first.out);
  EXPECT_EQ(std::set<std::string>({dealt[74].second, dealt[75].second}),
            std::set<std::string>({"row 1", "row 2"}));
  EXPECT_TRUE(Took(74, dealt[74].second == "row 1" ? "First" : "Second"));

  const Result second = run("74,75,76");
  EXPECT_EQ(second.code, 1) << second.err << second.out;
  const auto again = Outcomes(second.out);
  EXPECT_EQ(again.at(74), (std::pair<std::string, std::string>{"equal", dealt[74].second}));
  EXPECT_EQ(again.at(75), (std::pair<std::string, std::string>{"equal", dealt[75].second}));
  EXPECT_EQ(again.at(76).first, "no-row");
  EXPECT_FALSE(TookAnySetting(76));

  // A dry run claims nothing but shows the row a tracker already holds.
  const Result dry =
      Run({"provision", dir / "fleet.ini", "--table", table, "--assign", "-p", "74", "--dry-run"});
  EXPECT_EQ(dry.code, 0) << dry.err << dry.out;
  EXPECT_EQ(Outcomes(dry.out).at(74).second, dealt[74].second);
}

// A tracker that fails is named by its IMEI in the command that retries it.
TEST_F(ProvisionTest, AFailedTrackerGetsItsRetryLine) {
  AddSimulators({78});
  sims[78]->SetFault("AT+RVTRI=", sim::Fault::Error);
  const std::string imei = sim::SimImei(78);
  const std::string table = Table("one.csv", "IMEI,RVSRI/ServerPort\n" + imei + ",7001\n");
  const Result r = Run({"provision", dir / "fleet.ini", "--table", table, "-p", "78"});
  EXPECT_EQ(r.code, 4) << r.err << r.out;
  EXPECT_NE(r.err.find("rv450-cli: to retry the failed trackers:\nrv450-cli provision " + dir / "fleet.ini" +
                       " --table " + table + " --port 78 --imei " + imei + " --pacing fast --json\n"),
            std::string::npos)
      << r.err;
  // A port gone by the end of the run is left out, with how to add it back.
  env.onStatus = [&](int, const std::string& status) {
    if (status.find("Fail") != std::string::npos) std::filesystem::remove(dir / "ports/com78");
  };
  const Result gone = Run({"provision", dir / "fleet.ini", "--table", table, "-p", "78"});
  EXPECT_EQ(gone.code, 4);
  EXPECT_EQ(gone.err.find("to retry"), std::string::npos) << gone.err;
  EXPECT_NE(gone.err.find("rv450-cli: COM78 is gone: plug the tracker in and add --port 78\n"),
            std::string::npos)
      << gone.err;
}

// What provision refuses before any port, beyond the table's own checks.
TEST_F(ProvisionTest, RefusalsBeforeAnyPort) {
  AddSimulators({77});
  const std::string keyed = Table("keyed.csv", "IMEI,RVKPN/PhoneName1\n" + sim::SimImei(77) + ",X\n");
  const std::string bare = Table("bare.csv", "RVKPN/PhoneName1\nX\n");
  // A template that holds the keypad but ticks no row of it says why its column is refused.
  CFormValues untickedKeys = FullValues();
  for (int box : ctl::KeyBox) untickedKeys.Number(box) = 0;
  WriteConfig(dir / "nokeys.ini", untickedKeys);
  const struct {
    std::vector<std::string> args;
    std::string said;
    std::string templ = "fleet.ini";
  } cases[] = {
      {{"--table", keyed, "--groups", "sri"}, "is in a group the template does not send ([RVKPN])"},
      {{"--table", bare}, "no IMEI or COM column; --assign deals its rows out in order"},
      {{"--table", keyed, "--assign"}, "--assign deals the rows of a table without a key column"},
      {{"--table", bare, "--assign", "--no-journal"}, "--assign needs the journal"},
      {{"--table", bare, "--assign", "--journal", "postgresql://127.0.0.1:1/journal?connect_timeout=2"},
       "--assign deals rows on the shared journal server, which cannot be reached now"},
      {{"--table", keyed, "--imei", "123"}, "--imei 123 is no valid IMEI"},
      {{}, "provision needs --table FILE.csv"},
      {{"--table", keyed},
       "nokeys.ini: no keypad row is ticked (Key0 to Key4 are all 0), so it sends no RVKPN line",
       "nokeys.ini"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"provision", dir / c.templ, "-p", "77"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Result r = Run(args);
    EXPECT_EQ(r.code, 2) << c.said;
    EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
  }
  // A cell that breaks its field's rule is named once, not again as the merged value.
  const std::string shortPin = Table("pin.csv", "IMEI,RVPIN/PIN\n" + sim::SimImei(77) + ",12\n");
  const Result pin = Run({"provision", dir / "fleet.ini", "-p", "77", "--table", shortPin});
  EXPECT_EQ(pin.code, 2);
  EXPECT_EQ(std::count(pin.err.begin(), pin.err.end(), '\n'), 2) << pin.err;
  EXPECT_TRUE(sims[77]->ReceivedLines().empty());
}

TEST(RetryLine, NarrowsPortsOrImeisOfTheFailedTrackers) {
  auto report = [](Command command, int port, int exitCode, const std::string& outcome,
                   const std::string& imei) {
    PortReport r;
    r.command = command;
    r.port = port;
    r.device = "/dev/ttyUSB" + std::to_string(port);
    r.exitCode = exitCode;
    r.outcome = outcome;
    r.identity.imei = imei;
    r.identity.imeiValid = !imei.empty();
    return r;
  };
  const std::string imei = sim::SimImei(5);
  const std::vector<std::string> verify = {"verify", "my fleet.ini", "-p", "5", "--port=6,7", "--json"};
  const std::vector<std::string> provision = {"provision", "t.ini", "--table", "t.csv",
                                              "-p",        "5,6",   "--imei",  "1"};
  const std::vector<std::string> secrets = {
      "write",      "f.ini",
      "-p",         "5,6",
      "--report",   "out.json",
      "--password", "s3cret",
      "--journal",  "postgresql://kestrun:s3cret@host/fleet?sslpassword=k3y&sslmode=require"};
  const std::vector<std::string> inline_ = {"write",          "f.ini",
                                            "--port=16,17",   "--password=s3cret",
                                            "--report=r.CSV", "--journal=host=h password='s3 cret' dbname=j"};
  const std::string noPassword =
      "the retry line leaves out the journal server's password: give it through PGPASSWORD or libpq's "
      "password file (~/.pgpass)";
  const struct {
    std::vector<std::string> args;
    std::vector<PortReport> reports;
    std::string line;
    std::vector<std::string> notes = {};
    int gone = -1;  // the port no longer present
  } cases[] = {
      {verify,
       {report(Command::Verify, 5, 0, "equal", ""), report(Command::Verify, 6, 1, "different", ""),
        report(Command::Verify, 7, 4, "tracker-failed", "")},
       "rv450-cli verify 'my fleet.ini' --port 6,7 --json"},
      {verify, {report(Command::Verify, 5, 0, "equal", "")}, ""},
      {provision,
       {report(Command::Provision, 5, 4, "tracker-failed", imei),
        report(Command::Provision, 6, 1, "no-row", "")},
       "rv450-cli provision t.ini --table t.csv --port 5 --imei " + imei},
      {provision,
       {report(Command::Provision, 5, 4, "tracker-failed", imei),
        report(Command::Provision, 0, 3, "port-not-opened", "")},
       "rv450-cli provision t.ini --table t.csv --port 5,/dev/ttyUSB0"},
      {secrets,
       {report(Command::Write, 5, 0, "ok", ""), report(Command::Write, 6, 4, "tracker-failed", "")},
       "rv450-cli write f.ini --port 6 --report out-retry.json --password - --journal "
       "'postgresql://kestrun@host/fleet?sslmode=require'",
       {noPassword}},
      {inline_,
       {report(Command::Write, 16, 4, "tracker-failed", ""), report(Command::Write, 17, 130, "stopped", "")},
       "rv450-cli write f.ini --port 16 --password - --report r-retry.CSV --journal 'host=h dbname=j'",
       {"COM17 is gone: plug the tracker in and add --port 17", noPassword},
       17},
      {inline_,
       {report(Command::Write, 17, 3, "port-not-opened", "")},
       "",
       {"COM17 is gone: plug the tracker in and add --port 17"},
       17},
  };
  for (const auto& c : cases) {
    const RetryLine retry =
        RetryCommandLine(c.args, c.reports, [&c](const PortReport& r) { return r.port != c.gone; });
    EXPECT_EQ(retry.line, c.line);
    EXPECT_EQ(retry.notes, c.notes) << c.line;
    EXPECT_EQ(retry.line.find("s3"), std::string::npos);
  }
}

// A server string's password reaches no output: each malformed form libpq
// quotes in its messages, the forms that are server strings although no
// lower-case URL, and the ones refused. The run fails its tracker, so the
// retry line (stderr and the JSON report) holds the journal option too.
TEST_F(ProvisionTest, NoOutputHoldsTheJournalServersPassword) {
  AddSimulators({79});
  sims[79]->SetFault("AT+RVSRI=", sim::Fault::Error);
  const std::string secret = "Pw0rdX";
  const std::string away = "/kestrun?host=" + dir / "no-server";
  const std::string seen = "other users can see the journal server's password";
  const struct {
    std::string journal;
    int code;
    std::string said;  // in stderr
  } cases[] = {
      {"postgresql://kestrun:" + secret + "@" + away, 4, seen},
      {"POSTGRES://kestrun:" + secret + "@" + away, 4, "shared journal POSTGRES://kestrun:***@/kestrun"},
      {"postgresql://kestrun:" + secret + "%zz@" + away, 4, "invalid percent-encoded token: \"***\""},
      {"postgresql://kestrun:" + secret + "@x9@" + away, 4,
       "write an '@' of the user or the password as %40"},
      {"postgresql://kestrun@" + away + "&sslpassword=" + secret, 4, "sslpassword=***"},
      {"postgresql://kestrun@" + away + "&password=" + secret + "%", 4, "invalid percent-encoded token"},
      {"host=" + dir / "no-server" + " dbname=k password=" + secret, 4,
       "leaves out the journal server's password"},
      {"host=" + dir / "no-server" + " password='" + secret + " x' dbname", 2, "neither a journal file"},
      {"mysql://kestrun:" + secret + "@db/k", 2, "neither a journal file"},
      {"./password=" + secret + ".sqlite", 2, "neither a journal file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.journal);
    const std::string report = dir / "run.json";
    std::filesystem::remove(report);
    const Result r = Run({"write", dir / "fleet.ini", "-p", "79", "--journal", c.journal, "--report", report,
                          "--log-dir", dir / "logs"});
    EXPECT_EQ(r.code, c.code) << r.err;
    EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
    std::string written;
    for (const auto& file : std::filesystem::recursive_directory_iterator(dir.path())) {
      EXPECT_EQ(file.path().string().find(secret), std::string::npos);
      if (file.is_regular_file() && file.path().extension() != ".ini") written += ReadFile(file.path());
    }
    EXPECT_EQ(written.find("\"retry\":\"rv450-cli write ") != std::string::npos, c.code == 4);
    for (const std::string* text : std::vector<const std::string*>{&r.out, &r.err, &written})
      EXPECT_EQ(text->find(secret), std::string::npos) << *text;
  }
}

// A journal row that cannot be written: the report's row says so, with the
// run's status 5, although the tracker was written and read back equal.
TEST_F(ProvisionTest, ARowTheJournalRefusedIsNotRecordedInTheReportAndGives5) {
  AddSimulators({79});
  ASSERT_EQ(Run({"write", dir / "fleet.ini", "-p", "79"}).code, 0);
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(env.journalPath.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(
                db, "CREATE TRIGGER refuse BEFORE INSERT ON journal BEGIN SELECT RAISE(ABORT, 'full'); END",
                nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);
  const Result r = Run({"write", dir / "fleet.ini", "-p", "79", "--report", dir / "run.csv"});
  EXPECT_EQ(r.code, 5) << r.err;
  const std::string report = ReadFile(dir / "run.csv");
  EXPECT_NE(report.find(",5,"), std::string::npos) << report;
  EXPECT_NE(report.find("not recorded in the journal: "), std::string::npos) << report;
}

// A table with a column of notes, the address as one dotted cell and phone
// numbers with spaces: each tracker takes its address and tidied number but
// never its notes; the report shows the notes and names every tidied cell.
TEST_F(ProvisionTest, SpreadsheetTableWithNotesDottedAddressAndSpacedNumbers) {
  AddSimulators({81, 82});
  const struct {
    int port;
    std::string vehicle, address, phone, tidiedPhone;
  } trackers[] = {{81, "Van 12", "192.168.40.7", "+49 151 7000 001", "+491517000001"},
                  {82, "Van 14", "172.16.0.9", "0151 (7000) 002", "01517000002"}};
  std::string csv = "IMEI,#Vehicle,RVSRI/IP,RVKPN/PhoneNum1\n";
  for (const auto& t : trackers)
    csv += sim::SimImei(t.port) + "," + t.vehicle + "," + t.address + "," + t.phone + "\n";
  const std::string table = Table("sheet.csv", csv);
  const Result r = Run({"provision", dir / "fleet.ini", "--table", table, "-p", "81-82"});
  ASSERT_EQ(r.code, 0) << r.err << r.out;
  std::map<int, Json> reports;
  for (const Json& o : JsonLines(r.out)) reports[static_cast<int>(o["port"].number)] = o;
  for (const auto& t : trackers) {
    SCOPED_TRACE(t.port);
    EXPECT_TRUE(Took(t.port, "," + t.address + ","));
    EXPECT_TRUE(Took(t.port, "," + t.tidiedPhone + ","));
    EXPECT_FALSE(Took(t.port, t.vehicle));
    const Json& o = reports.at(t.port);
    const Json& note = o["tableNotes"].items.at(0);
    EXPECT_EQ(note["column"].string + ": " + note["text"].string, "#Vehicle: " + t.vehicle);
    EXPECT_EQ(o["notes"].items.at(0).string, table + ":" + std::to_string(&t - trackers + 2) +
                                                 ": column RVKPN/PhoneNum1: '" + t.phone + "' -> '" +
                                                 t.tidiedPhone + "'");
  }
  // The text of a dry run shows the notes.
  const Result text =
      RunRaw({"provision", dir / "fleet.ini", "--table", table, "-p", "81", "--dry-run", "--pacing", "fast"});
  EXPECT_NE(text.out.find("COM81 #Vehicle: \"Van 12\"\n"), std::string::npos) << text.out << text.err;
}

// zpk3x-cli monitor --mqtt against a real Mosquitto started by the test, with
// mosquitto_sub as the subscriber: what arrives against what the monitor printed.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cli_lauf.h"
#include "mqtt_broker.h"
#include "sim_harness.h"
#include "testdateien.h"

namespace {

using clitest::Cli;
using clitest::Ergebnis;
using clitest::Hintergrund;
using mqtttest::Abonnent;
using mqtttest::Broker;
using mqtttest::Nachricht;
using Json = nlohmann::json;
using Strings = std::vector<std::string>;

bool Enthaelt(const std::string& text, const std::string& teil) { return text.find(teil) != std::string::npos; }

// The monitor's value lines; a run ended by a signal closes with an error object.
Strings Zeilen(const std::string& text) {
  Strings r;
  std::istringstream ein(text);
  for (std::string z; std::getline(ein, z);) {
    // The values lines only: not an error object, nor the summary that ends the stream.
    if (z.rfind("{\"error\":", 0) != 0 && z.rfind("{\"summary\":", 0) != 0) r.push_back(z);
  }
  return r;
}

std::size_t Anzahl(const std::vector<Nachricht>& n, const std::string& thema) {
  return static_cast<std::size_t>(std::count_if(n.begin(), n.end(), [&](const Nachricht& m) { return m.thema == thema; }));
}

// Data lines of the monitor's CSV file so far.
std::size_t CsvZeilen() {
  const std::string csv = testdateien::DateiLesen("m.csv");
  const auto n = static_cast<std::size_t>(std::count(csv.begin(), csv.end(), '\n'));
  return n > 0 ? n - 1 : 0;
}

class Mqtt : public ::testing::Test {
 protected:
  void SetUp() override {
    ::unsetenv("LANG");
    ::unsetenv("ZPK3X_MQTT_PASSWORD");
    if (const std::string fehlt = mqtttest::Fehlt(); !fehlt.empty()) GTEST_SKIP() << "not installed: " << fehlt;
    ASSERT_TRUE(sim_.ok());
    sim_.mapToCom(1);
  }

  std::string Datei(const std::string& name) const { return verzeichnis_.pfad() + "/" + name; }

  testdateien::Arbeitsverzeichnis verzeichnis_;
  simtest::Simulator sim_;
};

TEST_F(Mqtt, WerteUndStatusSindDieJsonZeilenDesMonitorsUndDerStatusBleibtBeimBroker) {
  Broker b(verzeichnis_.pfad());
  ASSERT_TRUE(b.starten());
  Abonnent sub(b, Datei("sub.txt"), {"lab/st/#"});
  ASSERT_TRUE(sub.bereit());
  sim_.control("status 300");
  // The password from the environment, not from the command line.
  ::setenv("ZPK3X_MQTT_PASSWORD", "geheim", 1);
  Hintergrund monitor({"--port", "1", "--json", "--timeout", "0.05", "monitor", "--interval", "0.1", "--mqtt", b.url("lab", false),
                       "--station", "st"});
  ASSERT_TRUE(sub.warten([](const auto& n) { return Anzahl(n, "lab/st/values") >= 3; }, 30));
  sim_.control("status 100");
  ASSERT_TRUE(sub.warten([](const auto& n) { return Anzahl(n, "lab/st/status") >= 2; }, 30));
  sim_.control("fault silence C0R");
  ASSERT_TRUE(sub.warten([](const auto& n) { return Anzahl(n, "lab/st/status") >= 3; }, 30));
  const Ergebnis r = monitor.Beenden();
  ASSERT_EQ(r.status, 0) << r.err;  // ended by SIGINT, the monitor's normal end
  ASSERT_TRUE(sub.warten([](const auto& n) { return Anzahl(n, "lab/st/online") >= 2; }, 30));

  const Strings zeilen = Zeilen(r.aus);
  EXPECT_EQ(sub.inhalte("lab/st/values"), zeilen);
  EXPECT_EQ(sub.inhalte("lab/st/online"), (Strings{"true", "false"}));

  // Published on change only: one message for each of the two status words and
  // one for the failing queries, stamped with the query that saw it.
  const Strings status = sub.inhalte("lab/st/status");
  ASSERT_EQ(status.size(), 3u) << r.aus;
  const Json fehler = Json::parse(status[2]);
  EXPECT_TRUE(fehler["status"].is_null() && fehler["bits"].empty()) << status[2];
  EXPECT_EQ(fehler["error"]["code"], 403101) << status[2];
  const int erwartet[] = {0x300, 0x100};
  for (std::size_t i = 0; i < 2; ++i) {
    const Json s = Json::parse(status[i]);
    EXPECT_EQ(s["status"], erwartet[i]) << status[i];
    EXPECT_TRUE(s["error"].is_null());
    const auto erste = std::find_if(zeilen.begin(), zeilen.end(), [&](const std::string& z) {
      return Enthaelt(z, "\"status\":" + std::to_string(erwartet[i]) + ",");
    });
    ASSERT_NE(erste, zeilen.end());
    EXPECT_TRUE(Enthaelt(*erste, s["time"].get<std::string>())) << *erste << "\n" << status[i];
  }
  // The bit names in both languages, whatever the station's language.
  const Json bits = Json::parse(status[1])["bits"];
  ASSERT_EQ(bits.size(), 1u) << bits;
  EXPECT_EQ(bits[0]["bit"], 8);
  EXPECT_EQ(bits[0]["mask"], 0x100);
  EXPECT_EQ(bits[0]["en"], "Process has been started");
  EXPECT_EQ(bits[0]["de"], "Prozess wurde gestartet");

  // A later subscriber gets the last status and "offline" from the broker.
  Abonnent spaeter(b, Datei("spaeter.txt"), {"lab/st/status", "lab/st/online"});
  ASSERT_TRUE(spaeter.warten([](const auto& n) { return n.size() >= 2; }, 30));
  EXPECT_EQ(spaeter.inhalte("lab/st/status"), Strings{status.back()});
  EXPECT_EQ(spaeter.inhalte("lab/st/online"), Strings{"false"});
}

TEST_F(Mqtt, EinGetoeteterMonitorZeigtSichDurchDenLetztenWillenAlsOffline) {
  Broker b(verzeichnis_.pfad());
  ASSERT_TRUE(b.starten());
  Abonnent sub(b, Datei("sub.txt"), {"lab/+/online"});
  Hintergrund monitor({"--port", "1", "monitor", "--interval", "0.1", "--mqtt", b.url("lab"), "--station", "st"});
  ASSERT_TRUE(sub.warten([](const auto& n) { return Anzahl(n, "lab/st/online") == 1; }, 30));
  ASSERT_EQ(::kill(monitor.Pid(), SIGKILL), 0);
  EXPECT_TRUE(sub.warten([](const auto& n) { return Anzahl(n, "lab/st/online") == 2; }, 30));
  EXPECT_EQ(sub.inhalte("lab/st/online"), (Strings{"true", "false"}));
  EXPECT_EQ(monitor.Beenden().status, -1);
}

// Refused on the first attempt: the settings are wrong, the command ends.
TEST_F(Mqtt, AbgelehnteAnmeldungOderFremdesZertifikatEndenAmAnfangMitStatus6) {
  const std::string ordner = verzeichnis_.pfad();
  ASSERT_TRUE(mqtttest::ZertifikateMachen(ordner, "gut"));
  ASSERT_TRUE(mqtttest::ZertifikateMachen(ordner, "fremd"));
  mqtttest::BrokerOptionen o;
  o.zertifikat = ordner + "/gut-broker.pem";
  o.schluessel = ordner + "/gut-broker.key";
  Broker b(ordner, o);
  ASSERT_TRUE(b.starten());

  Ergebnis r = Cli({"--port", "1", "monitor", "--mqtt", "mqtt://bench:falsch@127.0.0.1:" + std::to_string(b.port()) + "/lab",
                    "-o", "m.csv"});
  EXPECT_EQ(r.status, 6);
  EXPECT_TRUE(Enthaelt(r.err, "#2601") && Enthaelt(r.err, "refused the login (user \"bench\")") &&
              Enthaelt(r.err, "Not authorized"))
      << r.err;

  // TLS with the test's own CA works; a broker certificate of another CA is refused.
  const std::string tls = "mqtts://bench:geheim@127.0.0.1:" + std::to_string(b.tlsPort()) + "/lab";
  Abonnent sub(b, Datei("sub.txt"), {"lab/st/values"});
  ASSERT_TRUE(sub.bereit());
  r = Cli({"--port", "1", "--json", "monitor", "--interval", "0.1", "--duration", "0.25", "--mqtt", tls, "--mqtt-ca",
           ordner + "/gut-ca.pem", "--station", "st"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(sub.warten([&](const auto& n) { return Anzahl(n, "lab/st/values") == Zeilen(r.aus).size(); }, 30));
  EXPECT_EQ(sub.inhalte("lab/st/values"), Zeilen(r.aus));

  r = Cli({"--port", "1", "monitor", "--mqtt", tls, "--mqtt-ca", ordner + "/fremd-ca.pem", "-o", "m.csv"});
  EXPECT_EQ(r.status, 6);
  EXPECT_TRUE(Enthaelt(r.err, "#2602") && Enthaelt(r.err, "certificate verify failed")) << r.err;
}

// Ended while the broker has not answered yet: the end waits for the attempt
// under way (bounded), and the values queried meanwhile are published. The end
// also waits for the broker's acknowledgements: closed before them, the broker
// met a closed connection with an acknowledgement to send and dropped the rest.
TEST_F(Mqtt, WasWaehrendDesVerbindensAbgefragtWurdeGehtAmEndeNichtVerloren) {
  Broker b(verzeichnis_.pfad());
  ASSERT_TRUE(b.starten());
  Abonnent sub(b, Datei("sub.txt"), {"lab/st/values"});
  ASSERT_TRUE(sub.bereit());
  mqtttest::Vermittler vermittler(b.port());
  vermittler.Anhalten(true);
  ::setenv("ZPK3X_MQTT_PASSWORD", "geheim", 1);
  Hintergrund monitor({"--port", "1", "--json", "monitor", "--interval", "0.1", "-o", "m.csv", "--mqtt",
                       "mqtt://bench@127.0.0.1:" + std::to_string(vermittler.port()) + "/lab", "--station", "st"});
  ASSERT_TRUE(mqtttest::Warten([] { return CsvZeilen() >= 2; }, 30));
  ASSERT_EQ(::kill(monitor.Pid(), SIGINT), 0);
  // The monitor sees the signal within one of its 20 ms steps; 0.3 s later its
  // end is under way, with 1.7 s of its 2 s bound left. (Should it start later
  // on a slow machine, the connection comes before the end: no false failure.)
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  vermittler.Anhalten(false);
  const Ergebnis r = monitor.Beenden(0);
  ASSERT_EQ(r.status, 0) << r.err;
  const Strings zeilen = Zeilen(r.aus);
  ASSERT_GE(zeilen.size(), 2u);
  EXPECT_TRUE(sub.warten([&](const auto& n) { return Anzahl(n, "lab/st/values") == zeilen.size(); }, 30)) << r.err;
  EXPECT_EQ(sub.inhalte("lab/st/values"), zeilen);
}

// Changed at the broker while the monitor runs: the bench goes on recording and
// says so once; the status tells the dashboard once the login works again.
TEST_F(Mqtt, EineSpaeterAbgelehnteAnmeldungHaeltDieAufzeichnungNichtAuf) {
  Broker b(verzeichnis_.pfad());
  ASSERT_TRUE(b.starten());
  ::setenv("ZPK3X_MQTT_PASSWORD", "geheim", 1);
  Hintergrund monitor({"--port", "1", "--json", "monitor", "--interval", "0.1", "-o", "m.csv", "--mqtt", b.url("lab", false),
                       "--station", "st"});
  ASSERT_TRUE(mqtttest::Warten([] { return CsvZeilen() >= 3; }, 30));
  b.stoppen();
  b.passwortSetzen("anders");
  ASSERT_TRUE(b.starten());
  const std::size_t abgelehnt = CsvZeilen();
  ASSERT_TRUE(mqtttest::Warten([&] { return CsvZeilen() >= abgelehnt + 25; }, 30));  // two attempts refused meanwhile
  b.stoppen();
  b.passwortSetzen("geheim");
  ASSERT_TRUE(b.starten());
  Abonnent sub(b, Datei("sub.txt"), {"lab/st/status"});
  ASSERT_TRUE(sub.warten([](const auto& n) { return !n.empty(); }, 45));
  const Ergebnis r = monitor.Beenden();
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(CsvZeilen(), Zeilen(r.aus).size());
  std::size_t meldungen = 0;
  for (std::size_t i = r.err.find("refused the login"); i != std::string::npos; i = r.err.find("refused the login", i + 1)) ++meldungen;
  EXPECT_EQ(meldungen, 1u) << r.err;
  EXPECT_TRUE(Enthaelt(r.err, "the recording goes on")) << r.err;
  const Json status = Json::parse(sub.inhalte("lab/st/status").front());
  EXPECT_EQ(status["broker"]["code"], 2601) << status;
  EXPECT_TRUE(Enthaelt(status["broker"]["de"], "lehnt die Anmeldung ab") && Enthaelt(status["broker"]["en"], "refused the login"))
      << status;
}

// The stale connection at the broker is taken over by the next one at once, so
// its last will cannot say "offline" while the monitor runs; without that it
// fires after one and a half keep-alive intervals.
TEST_F(Mqtt, EineHalbOffenAbgerisseneVerbindungLaesstDieStationOnline) {
  Broker b(verzeichnis_.pfad());
  ASSERT_TRUE(b.starten());
  mqtttest::Vermittler vermittler(b.port());
  Abonnent sub(b, Datei("sub.txt"), {"lab/st/online"});
  ::setenv("ZPK3X_MQTT_PASSWORD", "geheim", 1);
  Hintergrund monitor({"--port", "1", "monitor", "--interval", "0.1", "--mqtt",
                       "mqtt://bench@127.0.0.1:" + std::to_string(vermittler.port()) + "/lab", "--station", "st"});
  ASSERT_TRUE(sub.warten([](const auto& n) { return Anzahl(n, "lab/st/online") == 1; }, 30));
  vermittler.KundenseiteKappen();
  ASSERT_TRUE(mqtttest::Warten([&] { return vermittler.stummGeschlossen() == 1; }, 45));
  ASSERT_TRUE(sub.warten([](const auto& n) { return Anzahl(n, "lab/st/online") >= 3; }, 30));
  // A will of the stale connection would have come before a probe sent now.
  ASSERT_TRUE(sub.abgleichen());
  EXPECT_EQ(sub.inhalte("lab/st/online").back(), "true");
  Abonnent spaeter(b, Datei("spaeter.txt"), {"lab/st/online"});
  ASSERT_TRUE(spaeter.warten([](const auto& n) { return !n.empty(); }, 30));
  EXPECT_EQ(spaeter.inhalte("lab/st/online"), Strings{"true"});
  EXPECT_EQ(monitor.Beenden().status, 0);
}

// As its first answer or later: the connection ends before the packet is read.
TEST_F(Mqtt, EinBrokerDerEinRiesigesPaketAnkuendigtBleibtUnterDerSpeichergrenze) {
  using Art = mqtttest::FeindlicherBroker::Art;
  for (const Art art : {Art::RiesigesConnack, Art::RiesigesPublish}) {
    mqtttest::FeindlicherBroker feind(art);
    Hintergrund monitor({"--port", "1", "monitor", "--interval", "0.1", "-o", "m.csv", "--mqtt",
                         "mqtt://127.0.0.1:" + std::to_string(feind.port()) + "/lab", "--station", "st"});
    // Turned away once and tried again: the monitor went on.
    ASSERT_TRUE(mqtttest::Warten([&] { return feind.verbindungen() >= 2; }, 30));
    const long kb = mqtttest::SpitzenspeicherKb(monitor.Pid());
    const Ergebnis r = monitor.Beenden();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_GT(kb, 0);
    EXPECT_LT(kb, mqtttest::kSpeichergrenzeKb);
    EXPECT_TRUE(Enthaelt(r.err, "(the broker announced a packet of 268435455 bytes, at most 65536 accepted)")) << r.err;
    EXPECT_GT(CsvZeilen(), 0u);
  }
}

// The value's time stamp ("2026-12-08T10:00:00.123+01:00") in ms since 1970.
long long ZeitMs(const std::string& zeit) {
  std::tm tm{};
  int ms = 0, vh = 0, vm = 0;
  char vz = '+';
  if (std::sscanf(zeit.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d.%3d%c%2d:%2d", &tm.tm_year, &tm.tm_mon, &tm.tm_mday, &tm.tm_hour,
                  &tm.tm_min, &tm.tm_sec, &ms, &vz, &vh, &vm) != 10)
    return 0;
  tm.tm_year -= 1900;
  tm.tm_mon -= 1;
  return (::timegm(&tm) - (vz == '-' ? -1 : 1) * (vh * 3600LL + vm * 60LL)) * 1000 + ms;
}

// A broker that takes the connection and never answers holds neither the first
// query nor any other.
TEST_F(Mqtt, DieErsteAbfrageWartetNichtAufDenBroker) {
  mqtttest::FeindlicherBroker stumm(mqtttest::FeindlicherBroker::Art::Stumm);
  const Ergebnis r = Cli({"--port", "1", "--json", "monitor", "--interval", "0.1", "--duration", "0.35", "--mqtt",
                          "mqtt://127.0.0.1:" + std::to_string(stumm.port()) + "/lab", "--station", "st"});
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_GT(stumm.ersteVerbindungMs(), 0);
  const Strings zeilen = Zeilen(r.aus);
  ASSERT_FALSE(zeilen.empty());
  // Both the connection and the first query come right at the start; waiting for
  // the broker put 2 s between them.
  const long long abstand = ZeitMs(Json::parse(zeilen.front())["time"]) - stumm.ersteVerbindungMs();
  EXPECT_LT(abstand, 1000) << zeilen.front();
}

// A station's account may publish only under its own name: the monitor says so
// once and in its summary. Which device it is stays with the broker.
TEST_F(Mqtt, MetaBleibtBeimBrokerUndVerweigerteVeroeffentlichungenWerdenGemeldet) {
  mqtttest::BrokerOptionen o;
  o.acl = "user bench\ntopic write lab/bench7/#\ntopic read lab/#\ntopic readwrite zpk3x-test/#\n";  // the last for the subscriber's probe
  Broker b(verzeichnis_.pfad(), o);
  ASSERT_TRUE(b.starten());
  Ergebnis r = Cli({"--port", "1", "--baud", "9600", "monitor", "--interval", "0.1", "--duration", "0.3", "--mqtt", b.url("lab"),
                    "--station", "bench7"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(Enthaelt(r.err, "password in the --mqtt URL") && Enthaelt(r.err, "ZPK3X_MQTT_PASSWORD")) << r.err;
  EXPECT_FALSE(Enthaelt(r.err, "denied")) << r.err;
  Abonnent sub(b, Datei("sub.txt"), {"lab/bench7/meta"});
  ASSERT_TRUE(sub.warten([](const auto& n) { return !n.empty(); }, 30));
  const Json meta = Json::parse(sub.inhalte("lab/bench7/meta").front());
  EXPECT_TRUE(meta["identity"].is_string() && !meta["identity"].get<std::string>().empty()) << meta;
  EXPECT_EQ(meta["baud_rate"], 9600);
  EXPECT_EQ(meta["interval"], 0.1);
  EXPECT_EQ(meta["units"], Json({{"current", "A"}, {"voltage", "V"}}));
  EXPECT_FALSE(meta["started"].get<std::string>().empty());

  ::setenv("ZPK3X_MQTT_PASSWORD", "geheim", 1);
  r = Cli({"--port", "1", "monitor", "--interval", "0.1", "--duration", "0.5", "--mqtt", b.url("lab", false), "--station", "bench8"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(Enthaelt(r.err, "process list")) << r.err;
  EXPECT_TRUE(Enthaelt(r.err, "denies publishing under lab/bench8/ (user \"bench\")")) << r.err;
  EXPECT_EQ(r.err.find("denies publishing"), r.err.rfind("denies publishing")) << r.err;
  EXPECT_TRUE(Enthaelt(r.err, "publications denied by the broker")) << r.err;
}

// The broker goes away and comes back: the monitor goes on, the file misses
// nothing, and the values of the gap arrive after the reconnection. The
// subscriber's session is kept by the broker across its restart.
TEST_F(Mqtt, BrokerWegUndWiederDaDerMonitorLaeuftWeiterUndHoltDieLueckeNach) {
  mqtttest::BrokerOptionen o;
  o.persistenz = true;
  Broker b(verzeichnis_.pfad(), o);
  ASSERT_TRUE(b.starten());
  Abonnent sub(b, Datei("sub.txt"), {"lab/st/values"}, {"-c", "-i", "zpk3x-test-sub", "-q", "1"});
  ASSERT_TRUE(sub.bereit());
  Hintergrund monitor(
      {"--port", "1", "--json", "monitor", "--interval", "0.1", "-o", "m.csv", "--mqtt", b.url("lab"), "--station", "st"});
  ASSERT_TRUE(mqtttest::Warten([] { return CsvZeilen() >= 3; }, 30));
  b.stoppen();
  const std::size_t weg = CsvZeilen();
  ASSERT_TRUE(mqtttest::Warten([&] { return CsvZeilen() >= weg + 6; }, 30));
  const std::size_t wieder = CsvZeilen();
  ASSERT_TRUE(b.starten());
  ASSERT_TRUE(sub.warten([&](const auto& n) { return Anzahl(n, "lab/st/values") >= wieder + 3; }, 45));
  const Ergebnis r = monitor.Beenden();
  ASSERT_EQ(r.status, 0) << r.err;  // ended by SIGINT, the monitor's normal end

  const Strings zeilen = Zeilen(r.aus);
  EXPECT_EQ(CsvZeilen(), zeilen.size());
  const Strings angekommen = sub.inhalte("lab/st/values");
  // Queried while the broker was away (a margin of one line at each end).
  for (std::size_t i = weg + 1; i + 1 < wieder; ++i)
    EXPECT_NE(std::find(angekommen.begin(), angekommen.end(), zeilen[i]), angekommen.end()) << "line " << i << ": " << zeilen[i];
  EXPECT_TRUE(Enthaelt(r.err, "connection lost") && Enthaelt(r.err, "connected")) << r.err;
}

TEST_F(Mqtt, FalscheAngabenSindAufruffehlerUndEinFehlenderBrokerHaeltNichtsAuf) {
  const std::pair<Strings, int> faelle[] = {
      {{"--mqtt", "http://h/p"}, 2},
      {{"--mqtt", "mqtt://h"}, 2},
      {{"--mqtt", "mqtt://h/"}, 2},
      {{"--mqtt", "mqtt://h:0/p"}, 2},
      {{"--mqtt", "mqtt://h:65536/p"}, 2},
      {{"--mqtt", "mqtt://h/a/#"}, 2},
      {{"--mqtt", "mqtt://h/a//b"}, 2},
      {{"--mqtt", "mqtt://a%zz@h/p"}, 2},
      {{"--mqtt", "mqtt://h/p", "--station", "a/b"}, 2},
      {{"--mqtt", "mqtt://h/p", "--station", std::string(70000, 'x')}, 2},
      {{"--mqtt", "mqtt://h/p", "--station", ""}, 2},
      {{"--mqtt", "mqtt://h/p", "--station", " "}, 2},
      {{"--mqtt", "mqtt://h/p", "--mqtt-ca", "ca.pem"}, 2},
      {{"--station", "x"}, 2},
      {{"--mqtt", "mqtts://h/p", "--mqtt-ca", "fehlt.pem"}, 5},
  };
  for (const auto& [argumente, status] : faelle) {
    Strings a = {"--port", "1", "monitor", "--duration", "0.1", "-o", "m.csv"};
    a.insert(a.end(), argumente.begin(), argumente.end());
    const Ergebnis r = Cli(a);
    EXPECT_EQ(r.status, status) << argumente[1] << "\n" << r.err;
    EXPECT_TRUE(Enthaelt(r.err, status == 5 ? "fehlt.pem" : "#504301")) << r.err;
    EXPECT_FALSE(clitest::DateiDa("m.csv")) << argumente[1];
  }

  // No broker on the port: the monitor logs as without --mqtt and says so once.
  Broker b(verzeichnis_.pfad());  // not started: its port is free
  const Ergebnis r = Cli({"--port", "1", "monitor", "--interval", "0.1", "--duration", "0.45", "-o", "m.csv", "--mqtt", b.url("lab")});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(CsvZeilen(), 5u);
  EXPECT_TRUE(Enthaelt(r.err, "no connection (Connection refused)")) << r.err;
}

}  // namespace

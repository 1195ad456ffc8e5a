#pragma once
// A real Mosquitto broker for tests and benchmarks: its own configuration with a
// password file, on a free port on 127.0.0.1, optionally with TLS; and
// mosquitto_sub as the subscriber.
#include <sys/types.h>

#include <atomic>
#include <csignal>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace mqtttest {

// Empty when mosquitto, mosquitto_sub, mosquitto_pub, mosquitto_passwd and
// openssl are found, else what is missing.
std::string Fehlt();

// A process of the test; stdout and stderr go to `ausgabe`. Ended with SIGTERM
// when dropped.
class Prozess {
 public:
  Prozess() = default;
  explicit Prozess(const std::vector<std::string>& argv, const std::string& ausgabe = "/dev/null");
  ~Prozess();
  Prozess(Prozess&& p) noexcept;
  Prozess& operator=(Prozess&& p) noexcept;
  bool laeuft() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  // Sends the signal (0: none) and waits; the exit status, or -signal.
  int beenden(int signal = SIGTERM);

 private:
  pid_t pid_ = -1;
};

// Runs a command to its end; its exit status.
int Ausfuehren(const std::vector<std::string>& argv);

// True once `bedingung` holds, checked every 20 ms for at most `sekunden`.
bool Warten(const std::function<bool()>& bedingung, double sekunden);

struct BrokerOptionen {
  std::string benutzer = "bench";
  std::string passwort = "geheim";
  std::string zertifikat, schluessel;  // both set: a TLS listener as well
  bool persistenz = false;             // sessions and QoS 0 queues survive a restart
  std::string acl;                     // lines of an ACL file; empty: everything allowed
};

class Broker {
 public:
  // Writes its files into `ordner` (absolute); picks free ports.
  Broker(const std::string& ordner, BrokerOptionen o = BrokerOptionen());
  ~Broker();
  bool starten();  // true once it accepts connections
  void stoppen();
  // A new password for the user, from the next start on.
  void passwortSetzen(const std::string& passwort);
  int port() const { return port_; }
  int tlsPort() const { return tlsPort_; }
  const BrokerOptionen& optionen() const { return o_; }
  // mqtt://USER:PASSWORD@127.0.0.1:PORT/PREFIX (without the password on request).
  std::string url(const std::string& praefix, bool mitPasswort = true) const;
  // Arguments of a command-line client that logs in to the plain listener.
  std::vector<std::string> anmeldung() const;

 private:
  std::string ordner_;
  BrokerOptionen o_;
  int port_ = 0, tlsPort_ = 0;
  Prozess prozess_;
};

struct Nachricht {
  std::string thema, inhalt;
};

// mosquitto_sub -v on the topics; ready (subscribed) when constructed.
class Abonnent {
 public:
  Abonnent(const Broker& b, const std::string& datei, const std::vector<std::string>& themen,
           const std::vector<std::string>& extra = {});
  bool bereit() const { return bereit_; }
  std::vector<Nachricht> nachrichten() const;
  // The payloads of one topic, in order of arrival.
  std::vector<std::string> inhalte(const std::string& thema) const;
  bool warten(const std::function<bool(const std::vector<Nachricht>&)>& bis, double sekunden) const;
  // Sends a probe through the broker and waits until it is back: what the broker
  // sent this subscriber before has then arrived.
  bool abgleichen(double sekunden = 30) const;

 private:
  std::string datei_;
  std::vector<std::string> probe_;
  bool bereit_ = false;
  Prozess prozess_;
};

// A TCP relay on 127.0.0.1 in front of a port. Its client side can be cut while
// the other side stays open and silent, as a Wi-Fi or NAT drop leaves a
// connection at the broker.
class Vermittler {
 public:
  explicit Vermittler(int zielPort);
  ~Vermittler();
  Vermittler(const Vermittler&) = delete;
  Vermittler& operator=(const Vermittler&) = delete;
  int port() const { return port_; }
  // Closes the client side of every connection so far; their other sides stay
  // open, and nothing more is sent on them.
  void KundenseiteKappen();
  // How many of those silent connections the far end has closed.
  int stummGeschlossen() const { return stummGeschlossen_; }
  // Holds back what clients send (a broker that has not answered yet), or lets it pass.
  void Anhalten(bool an) { angehalten_ = an; }

 private:
  struct Paar {
    int kunde = -1, ziel = -1;
    bool stumm = false;
  };
  void Lauf();
  int zielPort_, port_ = 0, lauscher_ = -1;
  std::mutex m_;
  std::vector<Paar> paare_;
  std::atomic<bool> ende_{false}, angehalten_{false};
  std::atomic<int> stummGeschlossen_{0};
  std::thread faden_;
};

// A hostile broker on 127.0.0.1: answers a connection with a packet that
// announces 256 MB (a CONNACK, or a good CONNACK and then a PUBLISH) and sends
// zeros as long as the client takes them; or, silent, takes the connection and
// never answers (a broker that hangs).
class FeindlicherBroker {
 public:
  enum class Art { RiesigesConnack, RiesigesPublish, Stumm };
  explicit FeindlicherBroker(Art art = Art::RiesigesConnack);
  ~FeindlicherBroker();
  FeindlicherBroker(const FeindlicherBroker&) = delete;
  FeindlicherBroker& operator=(const FeindlicherBroker&) = delete;
  int port() const { return port_; }
  int verbindungen() const { return verbindungen_; }
  // When the first connection was taken, on the wall clock (ms since 1970).
  long long ersteVerbindungMs() const { return ersteVerbindungMs_; }

 private:
  void Lauf();
  Art art_;
  std::atomic<long long> ersteVerbindungMs_{0};
  int port_ = 0, lauscher_ = -1;
  std::atomic<bool> ende_{false};
  std::atomic<int> verbindungen_{0};
  std::thread faden_;
};

// The bound the tests hold a process's peak memory to: 64 MiB; under the address
// sanitizer, whose shadow memory alone takes tens of MiB, 192 MiB (still far
// below the 256 MB a hostile packet would take unbounded).
#if defined(__SANITIZE_ADDRESS__)
constexpr long kSpeichergrenzeKb = 192 * 1024;
#else
constexpr long kSpeichergrenzeKb = 64 * 1024;
#endif
// Peak resident memory of a running process in kB (VmHWM), 0 when unknown.
long SpitzenspeicherKb(pid_t pid);

// A CA (NAME-ca.pem) and a broker certificate for 127.0.0.1 signed by it
// (NAME-broker.pem, NAME-broker.key) in `ordner`.
bool ZertifikateMachen(const std::string& ordner, const std::string& name);

}  // namespace mqtttest

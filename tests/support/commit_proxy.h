#pragma once

#include <QString>
#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

namespace zormina::test {

// A TCP proxy on loopback between the program and a database server, for the faults of a network:
// it passes everything both ways, and when armed it meets the next COMMIT the program sends with a
// fault, as a dying server or a cut cable would:
// - DropCommitAnswer: the COMMIT goes to the server, whose answer is read and thrown away; then both
//   sides are closed. The program cannot tell whether its unit was stored (it was).
// - DropCommit: both sides are closed before the COMMIT reaches the server (nothing was stored).
// - HoldCommitAnswer: the COMMIT goes to the server, and from then on nothing more passes either way
//   while both sides stay open, as over a cable cut without a word (it was stored).
class CommitProxy {
public:
  enum class Fault { None, DropCommitAnswer, DropCommit, HoldCommitAnswer };

  CommitProxy(const QString& serverHost, int serverPort);
  ~CommitProxy();
  CommitProxy(const CommitProxy&) = delete;
  CommitProxy& operator=(const CommitProxy&) = delete;

  int port() const { return port_; }
  // The next COMMIT meets fault (once).
  void arm(Fault fault) { armed_ = fault; }
  // How many COMMITs met a fault so far.
  int faults() const { return faults_; }
  // Runs on the proxy's thread once the server has answered a COMMIT whose answer is dropped,
  // before the connection is closed (for example: stop the server).
  void setAfterCommitAnswered(std::function<void()> fn);
  // While the server is down, every new connection is closed at once, before the server greets
  // it (as a server that is restarting or gone); the connections already open stay.
  void setServerDown(bool down) { serverDown_ = down; }

private:
  void run();

  QString serverHost_;
  int serverPort_;
  int listen_ = -1;
  int port_ = 0;
  int wake_[2] = {-1, -1};
  std::atomic<Fault> armed_{Fault::None};
  std::atomic<int> faults_{0};
  std::atomic<bool> serverDown_{false};
  std::mutex mutex_;
  std::function<void()> afterAnswered_;
  std::thread thread_;
};

}  // namespace zormina::test

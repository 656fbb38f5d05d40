/*
 * Hands a callback command to a listening process over a FIFO and keeps a bounded log of every
 * attempt, delivered or not. Records copies the log out and Clear empties it, both under the same
 * mutex.
 */
#include "ringer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "protocol.h"
#include "seed.h"

namespace qv::service {

bool Ringer::Ring(const std::string& subscriber, const std::string& called) {
  bool delivered = false;
  // Numbers only: nothing else may reach the phone's command line.
  if (!fifoPath_.empty() && IsDigits(subscriber) && IsDigits(called)) {
    // With O_NONBLOCK, opening a FIFO for writing fails at once when no reader has it open, so a
    // missing demo phone never stalls the request.
    int fd = open(fifoPath_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat info{};
    if (fd >= 0 && fstat(fd, &info) == 0 && S_ISFIFO(info.st_mode)) {
      // For example, subscriber 13900000002 asking for 600600 sends "callback 008613900000002
      // 600600" and a newline.
      std::string command = "callback " + MobileAddress(subscriber) + " " + called + "\n";
      delivered = write(fd, command.data(), command.size()) == static_cast<ssize_t>(command.size());
    }
    if (fd >= 0) close(fd);
  }
  if (!delivered) {
    std::fprintf(stderr, "qv-service: no demo phone to ring %s with\n", subscriber.c_str());
  }
  std::lock_guard<std::mutex> lock(mutex_);
  records_.push_back({subscriber, called, delivered});
  // The log is capped at kMaxRecords; the oldest entry goes first.
  if (records_.size() > kMaxRecords) records_.pop_front();
  return delivered;
}

std::vector<RingRecord> Ringer::Records() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return {records_.begin(), records_.end()};
}

void Ringer::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  records_.clear();
}

}  // namespace qv::service

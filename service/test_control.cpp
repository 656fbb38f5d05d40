/*
 * Keeps the test control's scripted replies and request log under one mutex, and turns them into
 * replies and JSON. AddScript, TakeScript and ClearScripts share scripts_, with the atomic
 * scripted_ holding its size so a request can skip the lock while nothing waits. Record and
 * Requests share log_, kept in sequence order and trimmed to kMaxLogged entries. ScriptedBody
 * builds the reply a taken script makes, and RequestsJson writes what Requests returns.
 */
#include "test_control.h"

#include <random>

#include "storage/text.h"

namespace qv::service {

void TestControl::AddScript(ScriptedReply script) {
  std::lock_guard<std::mutex> lock(mutex_);
  scripts_.push_back(std::move(script));
  scripted_.store(scripts_.size(), std::memory_order_release);
}

// The first script whose path matches and whose port is 0 or this port is returned as a copy. Its
// times drops by one: a script with times 3 answers three requests and is then erased, and one
// added with times 0 still answers once.
std::optional<ScriptedReply> TestControl::TakeScript(int port, const std::string& path) {
  if (scripted_.load(std::memory_order_acquire) == 0) return std::nullopt;
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto it = scripts_.begin(); it != scripts_.end(); ++it) {
    if (it->path != path || (it->port != 0 && it->port != port)) continue;
    ScriptedReply script = *it;
    if (--it->times <= 0) {
      scripts_.erase(it);
      scripted_.store(scripts_.size(), std::memory_order_release);
    }
    return script;
  }
  return std::nullopt;
}

void TestControl::ClearScripts() {
  std::lock_guard<std::mutex> lock(mutex_);
  scripts_.clear();
  scripted_.store(0, std::memory_order_release);
}

void TestControl::Record(int port, const std::string& method, const std::string& target,
                         const std::string& path) {
  // The copies are made before the lock: every worker passes through here.
  LoggedRequest request{0, port, method, target, path, {}};
  // An entry pushed out is freed after the lock is released.
  LoggedRequest dropped;
  std::lock_guard<std::mutex> lock(mutex_);
  // The number is given under the lock, so seq rises in log order; a reader passes the last seq it
  // saw as afterSeq to get only newer requests.
  request.seq = nextSeq_++;
  log_.push_back(std::move(request));
  if (log_.size() > kMaxLogged) {
    dropped = std::move(log_.front());
    log_.pop_front();
  }
}

std::vector<LoggedRequest> TestControl::Requests(long long afterSeq, const std::string& path) const {
  std::vector<LoggedRequest> result;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const LoggedRequest& r : log_) {
      if (r.seq > afterSeq && (path.empty() || r.path == path)) result.push_back(r);
    }
  }
  // Queries are decoded on the copies, after the lock is released.
  for (LoggedRequest& r : result) r.params = ParseQuery(r.target);
  return result;
}

void TestControl::ClearRequests() {
  std::lock_guard<std::mutex> lock(mutex_);
  log_.clear();
}

Reply ScriptedBody(const ScriptedReply& script, const Reply* real) {
  Reply reply;
  if (real) reply = *real;
  if (script.body) {
    reply.contentType = "text/plain; charset=utf-8";
    reply.body = *script.body;
  }
  // Garbage replaces any body, the script's own included.
  if (script.garbageBytes > 0) {
    // Every byte value, zero and invalid UTF-8 included; the same each time.
    std::mt19937 random(12345);
    reply.contentType = "application/octet-stream";
    reply.body.clear();
    reply.body.reserve(script.garbageBytes);
    for (size_t i = 0; i < script.garbageBytes; ++i) reply.body += static_cast<char>(random() & 0xff);
  }
  if (script.padTo > reply.body.size()) {
    size_t extra = script.padTo - reply.body.size();
    const std::string head = ",\"pad\":\"";
    // With body {"a":1} (7 bytes) and padTo 20, extra is 13, and pad is the 8-byte head, 4 x and a
    // quote, inserted before the closing brace: 20 bytes.
    if (!reply.body.empty() && reply.body.back() == '}' && extra >= head.size() + 1) {
      // Stay a JSON object: the padding is one more field.
      std::string pad = head + std::string(extra - head.size() - 1, 'x') + "\"";
      reply.body.insert(reply.body.size() - 1, pad);
    } else {
      reply.body.append(extra, 'x');
    }
  }
  // Status and cutOff come from the script even when the handler's reply was used.
  reply.status = script.status;
  reply.cutOff = script.cutOff;
  return reply;
}

namespace {

// Logged values may be anything a client sent; the JSON text stays UTF-8.
std::string JsonText(const std::string& bytes) { return JsonEscape(qv::ToUtf8(qv::FromUtf8(bytes))); }

}  // namespace

std::string RequestsJson(const std::vector<LoggedRequest>& requests) {
  std::string out = "[";
  for (const LoggedRequest& r : requests) {
    // More than the opening bracket means an object was already written.
    if (out.size() > 1) out += ",";
    out += "{\"seq\":" + std::to_string(r.seq) + ",\"port\":" + std::to_string(r.port) +
           ",\"method\":\"" + JsonText(r.method) + "\",\"path\":\"" + JsonText(r.path) +
           "\",\"target\":\"" + JsonText(r.target) + "\",\"params\":{";
    bool first = true;
    for (const auto& [key, value] : r.params) {
      if (!first) out += ",";
      first = false;
      out += "\"" + JsonText(key) + "\":\"" + JsonText(value) + "\"";
    }
    out += "}}";
  }
  return out + "]";
}

}  // namespace qv::service

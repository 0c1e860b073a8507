// quor-engine: the engine's dispatcher without a window.
//
// Reads one JSON request a line from standard input,
//   {"id": ANY, "cmd": NAME, "args": ANY}
// and writes one line per answer, {"id": ANY, "ok": ANSWER} or
// {"id": ANY, "err": TEXT}, and one line per event, {"event": NAME,
// "payload": PAYLOAD}, from whatever thread sends it. Commands run one at a
// time in input order, on the main thread. At the end of input it waits for
// every worker to end of itself, and so writes every worker's last event.
#include <cstdio>
#include <iostream>
#include <mutex>
#include <string>

#include "dispatch.h"
#include "json_out.h"
#include "rapidjson/document.h"
#include "rapidjson/stringbuffer.h"
#include "rapidjson/writer.h"

namespace {

// Serialises output lines so that no two ever interleave.
class LineOut {
 public:
  void write(std::string line) {
    line.push_back('\n');
    std::lock_guard<std::mutex> hold(mutex_);
    fwrite(line.data(), 1, line.size(), stdout);
    fflush(stdout);
  }

 private:
  std::mutex mutex_;
};

class HostWindow : public quor::EventSink {
 public:
  explicit HostWindow(LineOut& out) : out_(out) {}
  void emit_event(std::string_view name, std::string payload_json) override {
    std::string line = "{\"event\":";
    quor::json_string(&line, name);
    line += ",\"payload\":";
    line += payload_json;
    line += "}";
    out_.write(std::move(line));
  }

 private:
  LineOut& out_;
};

std::string to_json(const rapidjson::Value& v) {
  rapidjson::StringBuffer buf;
  rapidjson::Writer<rapidjson::StringBuffer> w(buf);
  v.Accept(w);
  return std::string(buf.GetString(), buf.GetSize());
}

std::string answer_line(const std::string& id, bool ok, const std::string& body) {
  std::string line = "{\"id\":" + id + (ok ? ",\"ok\":" : ",\"err\":");
  if (ok) {
    line += body;
  } else {
    quor::json_string(&line, body);
  }
  line += "}";
  return line;
}

}  // namespace

int main(int argc, char** argv) {
  std::string err;
  std::unique_ptr<quor::DbManager> db = quor::DbManager::create(&err);
  if (!db) {
    fprintf(stderr, "quor-engine: cannot open the in-memory database: %s\n", err.c_str());
    return 1;
  }
  quor::EngineContext ctx;
  for (int i = 1; i < argc; ++i) ctx.file_args.emplace_back(argv[i]);

  LineOut out;
  auto window = std::make_shared<HostWindow>(out);
  std::string line;
  while (std::getline(std::cin, line)) {
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    rapidjson::Document req;
    req.Parse(line.data(), line.size());
    if (req.HasParseError() || !req.IsObject() || !req.HasMember("cmd") || !req["cmd"].IsString()) {
      out.write(answer_line("null", false, "request is not a JSON object with a string \"cmd\""));
      continue;
    }
    std::string id = req.HasMember("id") ? to_json(req["id"]) : "null";
    std::string args = req.HasMember("args") ? to_json(req["args"]) : "null";
    std::string name(req["cmd"].GetString(), req["cmd"].GetStringLength());
    quor::Invocation call;
    call.name = name;
    call.args_json = args;
    call.window = window;
    call.respond = [&out, id](bool ok, std::string body) { out.write(answer_line(id, ok, body)); };
    if (!quor::dispatch_command(call, *db, ctx)) {
      out.write(answer_line(id, false, quor::command_not_found_text(name)));
    }
  }
  db->wait_workers();
  return 0;
}

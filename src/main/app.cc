// run_app: the shell's plugins, the engine's dispatcher as command handler,
// the DbManager as shared state, the application context built on a thread
// with a large stack, then the event loop.
#include "app.h"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "app_config.h"
#include "dispatch.h"

namespace quor {

namespace {

// The calling window as the engine sees it: its events go to every page.
class ShellEventSink : public EventSink {
 public:
  explicit ShellEventSink(shell::AppHandle app) : app_(std::move(app)) {}
  void emit_event(std::string_view name, std::string payload_json) override {
    app_.emit(name, std::move(payload_json));
  }

 private:
  shell::AppHandle app_;
};

struct ContextJob {
  shell::AppContext context;
};

void* context_thread_main(void* data) {
  static_cast<ContextJob*>(data)->context = build_app_context();
  return nullptr;
}

// Builds the application context on context_thread and waits for it.
bool build_context_on_thread(shell::AppContext* out, std::string* err) {
  ContextJob job;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  int rc = pthread_attr_setstacksize(&attr, CONTEXT_THREAD_STACK_SIZE);
  pthread_t context_thread;
  if (rc == 0) rc = pthread_create(&context_thread, &attr, context_thread_main, &job);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    *err = std::string("cannot start the context thread: ") + strerror(rc);
    return false;
  }
  pthread_join(context_thread, nullptr);
  *out = std::move(job.context);
  return true;
}

// Tests of late answers set QUOR_ANSWER_DELAY_MS; only an automation run
// reads it.
unsigned answer_delay_ms(bool automation) {
  const char* text = automation ? getenv(ANSWER_DELAY_VARIABLE) : nullptr;
  if (!text) return 0;
  long ms = strtol(text, nullptr, 10);
  return ms > 0 && ms <= 600000 ? static_cast<unsigned>(ms) : 0;
}

}  // namespace

CommandLine parse_command_line(int argc, char** argv) {
  CommandLine cl;
  if (argc > 0) cl.program_path = argv[0];
  for (int i = 1; i < argc; ++i) {
    if (argv[i] == AUTOMATION_SWITCH) {
      cl.automation = true;
    } else if (argv[i] == TIMING_SWITCH) {
      cl.timing = true;
    } else {
      cl.file_args.emplace_back(argv[i]);
    }
  }
  return cl;
}

bool setup(shell::AppHandle& app, std::string* err) {
  if (!app.has_window(MAIN_WINDOW_LABEL)) {
    *err = "the window \"main\" does not exist";
    return false;
  }
  return true;
}

int run_app(const CommandLine& command_line) {
  if (command_line.timing) shell::print_timing_mark("main");
  shell::Builder builder;
  builder.plugin(shell::Plugin::Clipboard).plugin(shell::Plugin::Dialog);

  EngineContext engine;
  engine.file_args = command_line.file_args;
  builder.invoke_handler([engine](const shell::CommandCall& call) {
    DbManager* db = call.app.state<DbManager>();
    Invocation inv;
    inv.name = call.name;
    inv.args_json = call.args_json;
    inv.args_are_bytes = call.args_are_bytes;
    inv.window = std::make_shared<ShellEventSink>(call.app);
    inv.respond = call.respond;
    inv.send_part = call.send_part;
    return dispatch_command(inv, *db, engine);
  });

  std::string err;
  std::unique_ptr<DbManager> db = DbManager::create(&err);
  if (!db) {
    fprintf(stderr, "csv-quor: cannot open the in-memory database: %s\n", err.c_str());
    return 1;
  }
  // Kept here too: the engine's workers are stopped and joined on this
  // thread once the loop has ended, whoever drops the shell's copy last.
  std::shared_ptr<DbManager> engine_db(std::move(db));
  builder.manage(engine_db);

  shell::AppContext context;
  if (!build_context_on_thread(&context, &err)) {
    fprintf(stderr, "csv-quor: %s\n", err.c_str());
    return 1;
  }

  builder.setup(setup);
  shell::RunOptions options;
  options.automation = command_line.automation;
  options.timing = command_line.timing;
  options.answer_delay_ms = answer_delay_ms(command_line.automation);
  options.program_path = command_line.program_path;
  int status = builder.run(std::move(context), options, &err);
  // No window is left: a worker's later events are dropped by the shell.
  engine_db->shut_down();
  if (!err.empty()) {
    fprintf(stderr, "csv-quor: %s\n", err.c_str());
    return status == 0 ? 1 : status;
  }
  return status;
}

}  // namespace quor

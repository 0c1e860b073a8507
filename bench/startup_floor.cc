// The platform's floor for the start-up benchmark (bench/startup_bench.mjs):
// the least a GTK + WebKitGTK program does to show a page from an app://
// scheme, as csv-quor's shell does it: the shell's choice of painting (asked
// while the toolkit starts), a non-unique application, a web context with the
// scheme registered as secure and CORS-enabled, one 800 x 600 window with a
// web view, load_uri, then show. The page is trivial; it writes
// the frame after its first paint to the console, which goes to stdout.
// Marks have csv-quor's --timing format: "quor-timing <ms since the epoch> <what>".
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <future>

#include "paint_choice.h"

namespace {

constexpr char PAGE[] = R"HTML(<!doctype html>
<html lang="ja"><head><meta charset="UTF-8"><title>floor</title></head>
<body><p>CSV Quor</p>
<script>
  const write = (t, what) =>
    console.log(`quor-timing ${(performance.timeOrigin + t).toFixed(1)} page ${location.pathname} ${what}`);
  write(0, 'navigation');
  requestAnimationFrame(() => requestAnimationFrame((t) => write(t, 'floor')));
</script></body></html>
)HTML";

void mark(const char* what) {
  timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  fprintf(stderr, "quor-timing %.1f %s\n", static_cast<double>(now.tv_sec) * 1e3 + now.tv_nsec / 1e6, what);
}

void on_request(WebKitURISchemeRequest* request, gpointer) {
  char what[256];
  snprintf(what, sizeof what, "request %s", webkit_uri_scheme_request_get_path(request));
  mark(what);
  GInputStream* stream = g_memory_input_stream_new_from_data(PAGE, sizeof PAGE - 1, nullptr);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, sizeof PAGE - 1);
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  webkit_uri_scheme_response_set_content_type(response, "text/html");
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer) {
  static const char* const NAMES[] = {"window main load started", "window main load redirected",
                                      "window main load committed", "window main load finished"};
  if (event >= WEBKIT_LOAD_STARTED && event <= WEBKIT_LOAD_FINISHED) mark(NAMES[event]);
}

void on_activate(GtkApplication* gtk_app, gpointer data) {
  mark("activate");
  quor::shell::choose_painting(*static_cast<std::future<bool>*>(data));
  WebKitWebContext* context = webkit_web_context_new();
  webkit_web_context_register_uri_scheme(context, "app", on_request, nullptr, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, "app");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "app");
  g_signal_connect(context, "initialize-web-extensions",
                   G_CALLBACK(+[](WebKitWebContext*, gpointer) { mark("web process launched"); }), nullptr);

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  WebKitWebView* view = WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content, nullptr));
  webkit_settings_set_enable_write_console_messages_to_stdout(webkit_web_view_get_settings(view), TRUE);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);

  GtkWidget* window = gtk_application_window_new(gtk_app);
  gtk_window_set_title(GTK_WINDOW(window), "CSV Quor floor");
  gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  mark("window main load_uri");
  webkit_web_view_load_uri(view, "app://localhost/");
  gtk_widget_show_all(window);
  gtk_window_present(GTK_WINDOW(window));
  mark("window main shown");
  g_object_unref(content);
  g_object_unref(context);
}

}  // namespace

int main(int argc, char** argv) {
  mark("main");
  mark("run");
  std::future<bool> software_gl = quor::shell::check_software_gl();
  GtkApplication* app = gtk_application_new("com.veltrane.quor.floor", G_APPLICATION_NON_UNIQUE);
  g_signal_connect(app, "activate", G_CALLBACK(on_activate), &software_gl);
  int status = g_application_run(G_APPLICATION(app), argc > 0 ? 1 : 0, argv);
  g_object_unref(app);
  return status;
}

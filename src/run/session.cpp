// Output routing of a session: every text goes to the run's host.
#include "run/session.h"

#include "run/run_host.h"

namespace kymo {

void emit_text(Session& s, std::string_view text) {
  if (s.host != nullptr) s.host->text(text);
}

void emit_error(Session& s, std::string_view text) {
  if (s.host != nullptr) s.host->error(text);
}

void report_not_done(Session& s, std::string_view text) {
  emit_error(s, text);
  s.run.notDone.emplace_back(text);
}

void emit_progress(Session& s, std::string_view text) {
  if (s.host != nullptr) s.host->progress(text);
}

}  // namespace kymo

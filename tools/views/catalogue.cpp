// catalogue.cpp - the views of each program (see catalogue.h), read from the
// tables the cores name them in.
#include "catalogue.h"

#include <span>

#include "bumpmap_views.h"
#include "dotblur_views.h"
#include "flatblob_views.h"
#include "lumaric_views.h"
#include "twirlix_views.h"
#include "vermiq_views.h"
#include "volblob_views.h"

namespace views {

namespace {

// Copies name, reads, width and height out of each view and leaves everything tied to State
// behind, so programs with unrelated State types fit in one vector. Callers spell out State, which
// lets any table that converts to the span be passed.
template <class State>
ProgramViews entry(const char* program, std::span<const vgafx::View<State>> table) {
  ProgramViews p{program, {}};
  for (const auto& v : table) p.views.push_back({v.name, v.reads, v.width, v.height});
  return p;
}

}  // namespace

const std::vector<ProgramViews>& views_catalogue() {
  // Built on the first call and kept until exit, so callers may hold the reference. phongbump and
  // lightbump share one table and list identical views.
  static const std::vector<ProgramViews> all = {
      entry<flatblob::State>("flatblob", flatblob::kViews), entry<lumaric::State>("lumaric", lumaric::kViews),
      entry<volblob::State>("volblob", volblob::kViews),    entry<vermiq::State>("vermiq", vermiq::kViews),
      entry<twirlix::State>("twirlix", twirlix::kViews),    entry<dotflare::State>("dotflare", dotflare::kViews),
      entry<dotwave::State>("dotwave", dotwave::kViews),    entry<bumpmap::State>("phongbump", bumpmap::kViews),
      entry<bumpmap::State>("lightbump", bumpmap::kViews),
  };
  return all;
}

}  // namespace views

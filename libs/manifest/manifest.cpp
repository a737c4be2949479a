/*
 * Turns catalogue bytes into a Manifest and provides linear lookups and edits over its lists.
 * Parse first repairs invalid UTF-8, then has the JSON library build an ordered document and hands
 * it to DecodeManifest. It turns both decoder and library exceptions into a "parse manifest: ..."
 * failure before applying the version rule. The lookup, upsert and remove members act on the first
 * entry whose id matches byte for byte, so duplicate ids stay in the list but are shadowed.
 */
#include "manifest/manifest.h"

#include <algorithm>
#include <string>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/text.h"
#include "manifest/manifest_decode.h"

namespace manifest {

namespace {

// Catalogues are UTF-8, but a stray invalid byte must not make a whole catalogue
// unreadable: such bytes become U+FFFD and the rest of the catalogue is read as usual.
std::string ReplaceInvalidUTF8(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  // i is advanced only by DecodeRune, so the loop relies on it consuming at least one byte per
  // call, good or bad.
  for (size_t i = 0; i < s.size();) {
    size_t start = i;
    bool ok = true;
    char32_t r = tx::DecodeRune(s, i, &ok);
    if (ok) {
      // A valid sequence is copied byte for byte; for an invalid one the rune DecodeRune returned
      // is encoded in its place.
      out.append(s.substr(start, i - start));
    } else {
      tx::AppendRune(out, r);
    }
  }
  return out;
}

}  // namespace

tx::Result<Manifest> Parse(std::string_view bytes) {
  Manifest m;
  try {
    // fixed must outlive the parse because bytes is rebound to view it.
    std::string fixed;
    if (!tx::ValidUTF8(bytes)) {
      fixed = ReplaceInvalidUTF8(bytes);
      bytes = fixed;
    }
    // Empty input, trailing text and an unfinished document make the library throw here; those
    // exceptions reach the second handler.
    auto doc = nlohmann::ordered_json::parse(bytes.begin(), bytes.end());
    DecodeManifest(doc, m);
  } catch (const DecodeError& e) {
    return tx::Fail(fmt::format("parse manifest: {}", e.what()));
  } catch (const nlohmann::json::exception& e) {
    // Drop the library's "[json.exception.parse_error.101] " tag: the rest is the message.
    std::string_view what = e.what();
    if (what.starts_with("[json.exception.")) {
      if (size_t end = what.find("] "); end != std::string_view::npos) what.remove_prefix(end + 2);
    }
    return tx::Fail(fmt::format("parse manifest: {}", what));
  }
  // A missing key, a null document and an explicit 0 all leave the zero default and fail here
  // rather than in the decoder.
  if (m.ManifestVersion <= 0) {
    return tx::Fail(fmt::format("unsupported manifest_version: {}", m.ManifestVersion));
  }
  return m;
}

const Component* Manifest::ComponentByID(std::string_view id) const {
  for (const auto& c : Components) {
    if (c.ID == id) return &c;
  }
  return nullptr;
}

Component* Manifest::ComponentByID(std::string_view id) {
  // Reuses the const search and casts the result back, which is sound because *this is not const
  // in this overload.
  return const_cast<Component*>(std::as_const(*this).ComponentByID(id));
}

const Suite* Manifest::SuiteByID(std::string_view id) const {
  for (const auto& s : Suites) {
    if (s.ID == id) return &s;
  }
  return nullptr;
}

// Only the first entry with c.ID is replaced; a later duplicate keeps its old value.
void Manifest::UpsertComponent(const Component& c) {
  if (Component* existing = ComponentByID(c.ID)) {
    *existing = c;
    return;
  }
  Components.push_back(c);
}

bool Manifest::RemoveComponent(std::string_view id) {
  // Erases just the first match; a second call removes the next duplicate.
  auto it = std::find_if(Components.begin(), Components.end(), [&](const Component& c) { return c.ID == id; });
  if (it == Components.end()) return false;
  Components.erase(it);
  return true;
}

std::vector<Component> Manifest::FilterWindows() const {
  std::vector<Component> out;
  for (const auto& c : Components) {
    // Exact, case-sensitive entry; a component listing it twice is copied once because the search
    // stops at the first hit.
    if (std::find(c.Platforms.begin(), c.Platforms.end(), "windows-x64") != c.Platforms.end()) out.push_back(c);
  }
  return out;
}

}  // namespace manifest

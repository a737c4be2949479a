// JSON form of the catalogue records.
//
// Reading follows the rules catalogues were written against: keys match field names
// without regard to letter case (an exact match wins over a folded one), unknown keys
// are ignored, null leaves the zero value, and a value of the wrong JSON type fails.
// Reading walks an ordered document so that a key given twice ends with the later
// value, as it was written.
//
// Writing uses the key order of the records, leaves out "shortcut" when absent,
// "_source_file", "group" and "docs_url" (suites) when empty and "recommended" when
// false; every list is written, empty or not.
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/text.h"
#include "manifest/manifest_decode.h"

namespace manifest {

using nlohmann::json;

namespace {

// A field of one record: its JSON key and how to store a JSON value into it.
template <class J, class Rec>
struct Field {
  // Key as written in the catalogue; also the field name used in type-mismatch messages.
  std::string_view key;
  // A plain function pointer: the captureless lambdas in the tables convert to it, so each table
  // can be a static array.
  void (*set)(const J& v, Rec& r, std::string_view key);
};

// Builds the type part of a decoder message; a float also shows its value, so 1.5 gives "number
// 1.5", while an integer of any size gives just "number".
std::string TypeName(const auto& v) {
  if (v.is_number_float()) return "number " + v.dump();
  if (v.is_number()) return "number";
  if (v.is_array()) return "array";
  if (v.is_object()) return "object";
  if (v.is_boolean()) return "bool";
  if (v.is_string()) return "string";
  return "null";
}

// Throws, for example "cannot unmarshal string into field manifest_version of type int64", which
// Parse prefixes with "parse manifest: ".
[[noreturn]] void TypeMismatch(const auto& v, std::string_view key, std::string_view want) {
  throw DecodeError("cannot unmarshal " + TypeName(v) + " into field " + std::string(key) + " of type " +
                    std::string(want));
}

template <class J>
void Text(const J& v, std::string& out, std::string_view key) {
  // Null keeps whatever the field already holds, so the default or a value set by an earlier key
  // survives.
  if (v.is_null()) return;
  if (!v.is_string()) TypeMismatch(v, key, "string");
  out = v.template get<std::string>();
}

template <class J>
void Int64(const J& v, int64_t& out, std::string_view key) {
  if (v.is_null()) return;
  // A signed integer is taken directly. The parser stores non-negative integers as unsigned, so
  // those go through the range check; 18446744073709551615 exceeds the int64 maximum and fails,
  // and floats, even 1.0, fail too.
  if (v.is_number_integer() && !v.is_number_unsigned()) {
    out = v.template get<int64_t>();
    return;
  }
  if (v.is_number_unsigned()) {
    uint64_t u = v.template get<uint64_t>();
    if (u <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
      out = static_cast<int64_t>(u);
      return;
    }
  }
  TypeMismatch(v, key, "int64");
}

template <class J>
void Bool(const J& v, bool& out, std::string_view key) {
  if (v.is_null()) return;
  if (!v.is_boolean()) TypeMismatch(v, key, "bool");
  out = v.template get<bool>();
}

template <class J>
void Texts(const J& v, std::vector<std::string>& out, std::string_view key) {
  if (v.is_null()) return;
  if (!v.is_array()) TypeMismatch(v, key, "[]string");
  // Builds a local list and assigns it at the end, so a later key replaces the whole list rather
  // than appending; a null element becomes an empty string through Text.
  std::vector<std::string> list;
  list.reserve(v.size());
  for (const auto& e : v) {
    std::string s;
    Text(e, s, key);
    list.push_back(std::move(s));
  }
  out = std::move(list);
}

template <class J, class Rec, size_t N>
void DecodeObject(const J& j, Rec& r, const Field<J, Rec> (&fields)[N], std::string_view what) {
  // A null record leaves r untouched, which is how a null element in a list becomes a zero-valued
  // record.
  if (j.is_null()) return;
  if (!j.is_object()) TypeMismatch(j, what, "object");
  for (auto it = j.begin(); it != j.end(); ++it) {
    const std::string& k = it.key();
    const Field<J, Rec>* match = nullptr;
    for (const auto& f : fields) {
      if (f.key == k) {
        match = &f;
        break;
      }
    }
    // The folded pass runs only when no field matches exactly, so an exact key is never taken by
    // another field that merely folds to it.
    if (!match) {
      for (const auto& f : fields) {
        if (tx::EqualFold(f.key, k)) {
          match = &f;
          break;
        }
      }
    }
    // Unknown keys are skipped. The table's key, not the document's spelling, is passed on so
    // messages name the field as the table writes it.
    if (match) match->set(it.value(), r, match->key);
  }
}

template <class J, class Rec>
void List(const J& v, std::vector<Rec>& out, std::string_view key) {
  // Decode is declared further down; the call resolves at instantiation through argument-dependent
  // lookup on Rec, and each element starts zero-valued so missing keys keep defaults.
  if (v.is_null()) return;
  if (!v.is_array()) TypeMismatch(v, key, "array");
  std::vector<Rec> list;
  list.reserve(v.size());
  for (const auto& e : v) {
    Rec r;
    Decode(e, r);
    list.push_back(std::move(r));
  }
  out = std::move(list);
}

// Each macro expands to a Field entry whose lambda forwards member m to Text or Texts; J and R
// must be in scope where it is used.
#define TX_TEXT(k, m) {k, [](const J& v, R& r, std::string_view key) { Text(v, r.m, key); }}
#define TX_TEXTS(k, m) {k, [](const J& v, R& r, std::string_view key) { Texts(v, r.m, key); }}

}  // namespace

template <class J>
void Decode(const J& j, SystemDep& r) {
  using R = SystemDep;
  // The static table is built once per document type J; the same decoders serve ordered_json from
  // Parse and json from from_json.
  static const Field<J, R> fields[] = {TX_TEXT("id", ID), TX_TEXT("name", Name), TX_TEXT("check", Check),
                                       TX_TEXT("install_url", InstallURL), TX_TEXT("guide", Guide)};
  DecodeObject(j, r, fields, "system_deps");
}

template <class J>
void Decode(const J& j, GuideStep& r) {
  using R = GuideStep;
  static const Field<J, R> fields[] = {TX_TEXT("title", Title), TX_TEXT("body", Body), TX_TEXT("action", Action)};
  DecodeObject(j, r, fields, "guide_steps");
}

template <class J>
void Decode(const J& j, Shortcut& r) {
  using R = Shortcut;
  static const Field<J, R> fields[] = {TX_TEXT("exe", Exe), TX_TEXT("name", Name)};
  DecodeObject(j, r, fields, "shortcut");
}

template <class J>
void Decode(const J& j, Install& r) {
  using R = Install;
  static const Field<J, R> fields[] = {TX_TEXT("type", Type)};
  DecodeObject(j, r, fields, "install");
}

template <class J>
void Decode(const J& j, Component& r) {
  using R = Component;
  static const Field<J, R> fields[] = {
      TX_TEXT("id", ID),
      TX_TEXT("name", Name),
      TX_TEXT("description", Description),
      TX_TEXT("category", Category),
      TX_TEXTS("platforms", Platforms),
      TX_TEXT("version", Version),
      TX_TEXT("url", URL),
      TX_TEXT("md5", MD5),
      {"size", [](const J& v, R& r, std::string_view key) { Int64(v, r.Size, key); }},
      {"install", [](const J& v, R& r, std::string_view) { Decode(v, r.Install); }},
      TX_TEXT("target_dir", TargetDir),
      TX_TEXTS("depends_on", DependsOn),
      {"shortcut",
       [](const J& v, R& r, std::string_view) {
         if (v.is_null()) return;  // null leaves what an earlier key set, like any field
         // Starts from any shortcut an earlier key set, so a second "shortcut" object only
         // overrides the keys it names; the first non-null object makes the optional present even
         // if it is empty.
         Shortcut s = r.Shortcut.value_or(Shortcut{});
         Decode(v, s);
         r.Shortcut = std::move(s);
       }},
      {"guide_steps", [](const J& v, R& r, std::string_view key) { List(v, r.GuideSteps, key); }},
      TX_TEXT("docs_url", DocsURL),
      TX_TEXT("_source_file", SourceFile),
  };
  DecodeObject(j, r, fields, "components");
}

template <class J>
void Decode(const J& j, Suite& r) {
  using R = Suite;
  static const Field<J, R> fields[] = {
      TX_TEXT("id", ID),
      TX_TEXT("name", Name),
      TX_TEXT("description", Description),
      TX_TEXTS("business_lines", BusinessLines),
      TX_TEXTS("component_ids", ComponentIDs),
      TX_TEXT("group", Group),
      TX_TEXT("docs_url", DocsURL),
      {"recommended", [](const J& v, R& r, std::string_view key) { Bool(v, r.Recommended, key); }},
  };
  DecodeObject(j, r, fields, "suites");
}

template <class J>
void Decode(const J& j, Manifest& r) {
  using R = Manifest;
  static const Field<J, R> fields[] = {
      {"manifest_version", [](const J& v, R& r, std::string_view key) { Int64(v, r.ManifestVersion, key); }},
      TX_TEXT("updated_at", UpdatedAt),
      TX_TEXT("min_downloader_version", MinDownloaderVersion),
      TX_TEXT("docs_base", DocsBase),
      {"system_deps", [](const J& v, R& r, std::string_view key) { List(v, r.SystemDeps, key); }},
      {"components", [](const J& v, R& r, std::string_view key) { List(v, r.Components, key); }},
      {"suites", [](const J& v, R& r, std::string_view key) { List(v, r.Suites, key); }},
  };
  // A null document passes through untouched, leaving ManifestVersion at 0 for Parse's version
  // rule.
  DecodeObject(j, r, fields, "manifest");
}

#undef TX_TEXT
#undef TX_TEXTS

// The non-template entry for Parse; it instantiates the decoders for ordered_json.
void DecodeManifest(const nlohmann::ordered_json& j, Manifest& m) { Decode(j, m); }

// ---- writing ----

void to_json(json& j, const SystemDep& v) {
  // Every field is written, empty or not.
  j = json{{"id", v.ID}, {"name", v.Name}, {"check", v.Check}, {"install_url", v.InstallURL}, {"guide", v.Guide}};
}

void to_json(json& j, const GuideStep& v) {
  j = json{{"title", v.Title}, {"body", v.Body}, {"action", v.Action}};
}

void to_json(json& j, const Shortcut& v) { j = json{{"exe", v.Exe}, {"name", v.Name}}; }

void to_json(json& j, const Install& v) { j = json{{"type", v.Type}}; }

void to_json(json& j, const Component& v) {
  j = json{{"id", v.ID},
           {"name", v.Name},
           {"description", v.Description},
           {"category", v.Category},
           {"platforms", v.Platforms},
           {"version", v.Version},
           {"url", v.URL},
           {"md5", v.MD5},
           {"size", v.Size},
           {"install", v.Install},
           {"target_dir", v.TargetDir},
           {"depends_on", v.DependsOn}};
  // An absent shortcut writes no key, so reading back leaves the optional empty; a present one,
  // even with empty fields, is written and read back as present.
  if (v.Shortcut) j["shortcut"] = *v.Shortcut;
  // The guide step list and docs_url are written even when empty.
  j["guide_steps"] = v.GuideSteps;
  j["docs_url"] = v.DocsURL;
  if (!v.SourceFile.empty()) j["_source_file"] = v.SourceFile;
}

void to_json(json& j, const Suite& v) {
  j = json{{"id", v.ID},
           {"name", v.Name},
           {"description", v.Description},
           {"business_lines", v.BusinessLines},
           {"component_ids", v.ComponentIDs}};
  // Empty group and docs_url and a false recommended are left out; reading back yields the same
  // zero values, so the round trip is exact.
  if (!v.Group.empty()) j["group"] = v.Group;
  if (!v.DocsURL.empty()) j["docs_url"] = v.DocsURL;
  if (v.Recommended) j["recommended"] = true;
}

void to_json(json& j, const Manifest& v) {
  // Every key is written, including the three lists when they are empty.
  j = json{{"manifest_version", v.ManifestVersion},
           {"updated_at", v.UpdatedAt},
           {"min_downloader_version", v.MinDownloaderVersion},
           {"docs_base", v.DocsBase},
           {"system_deps", v.SystemDeps},
           {"components", v.Components},
           {"suites", v.Suites}};
}

// ---- reading from an already parsed nlohmann::json (same rules as Parse) ----

void from_json(const json& j, SystemDep& v) { v = {}; Decode(j, v); }
// Each from_json resets v before decoding, because Decode overwrites only fields whose keys
// appear, and old contents would otherwise survive; these overloads skip the version rule and let
// DecodeError propagate.
void from_json(const json& j, GuideStep& v) { v = {}; Decode(j, v); }
void from_json(const json& j, Shortcut& v) { v = {}; Decode(j, v); }
void from_json(const json& j, Install& v) { v = {}; Decode(j, v); }
void from_json(const json& j, Component& v) { v = {}; Decode(j, v); }
void from_json(const json& j, Suite& v) { v = {}; Decode(j, v); }
void from_json(const json& j, Manifest& v) { v = {}; Decode(j, v); }

}  // namespace manifest

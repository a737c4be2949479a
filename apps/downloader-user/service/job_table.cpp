/*
 * Keeps the current run's job records, keyed by component id, together with their display order,
 * the optional auto-install marks and the optional companion-to-product aliases, all under one
 * mutex. Changes go through set or skip, which edit the record under the lock and then pass copies
 * to emit_ once the lock is released, so the callback never runs with mu_ held. When a bundle
 * companion changes, set also emits a mirrored record under the product's id, so the product card
 * follows the companion's progress. finishAliases settles every aliased product's job and drops
 * the aliases.
 */
#include "service/job_table.h"

#include <algorithm>
#include <set>
#include <utility>

#include "base/text.h"
#include "componentkind/component_kind.h"

namespace service {

namespace {

// What the product card says before a companion's own message.
std::string aliasPrefix(const std::string& id) {
  // Companions get a prefix chosen by their kind. Every kind other than the two named here gets
  // the generic add-on prefix.
  switch (componentkind::componentKindOfID(id)) {
    case componentkind::ComponentKind::DiskImage:
      return "开发者镜像：";
    case componentkind::ComponentKind::SignedIpa:
      return "脱机主程序：";
    default:
      return "附加组件：";
  }
}

// A product job that only waits for its own installation mark: shown as installed.
void settleProduct(JobState& j) {
  // Only a Done product changes. A product in any other status, Error included, is returned as it
  // is.
  if (j.Status != JobStatus::Done) return;
  j.Status = JobStatus::Installed;
  j.Percent = 100;
  // A blank message or the plain download-finished text is replaced. Any other message is kept.
  if (tx::TrimSpace(j.Message).empty() || j.Message == "下载完成") j.Message = "已安装";
}

}  // namespace

JobTable::JobTable(Emit emit) : emit_(std::move(emit)) {}

// Replaces the records and the order but keeps the marks and aliases. A duplicate id keeps its
// first place and the last record given: jobs a, b, a give the order a, b with the second a's
// record.
void JobTable::plan(const std::vector<JobState>& jobs) {
  std::lock_guard lock(mu_);
  jobs_.clear();
  order_.clear();
  for (const auto& j : jobs) {
    if (!jobs_.contains(j.ComponentID)) order_.push_back(j.ComponentID);
    jobs_[j.ComponentID] = j;
  }
}

// The caller holds mu_. Returns true when another companion of the same product is missing from
// the table or is not settled. The companion itself is excluded, and with no aliases nothing
// counts as incomplete.
bool JobTable::hasIncompleteAliasSiblingsLocked(const std::string& alias, const std::string& id) const {
  if (!aliases_) return false;
  for (const auto& [key, value] : *aliases_) {
    if (value != alias || key == id) continue;
    auto it = jobs_.find(key);
    if (it == jobs_.end() || !settled(it->second.Status)) return true;
  }
  return false;
}

void JobTable::set(const std::string& id, const JobChange& change) {
  JobState own;
  std::optional<JobState> mirror;
  {
    std::lock_guard lock(mu_);
    auto it = jobs_.find(id);
    // An unknown id is ignored and emits nothing.
    if (it == jobs_.end()) return;
    change(it->second);
    // Restored after change runs, so a change that edits ComponentID cannot split the key from the
    // record.
    it->second.ComponentID = id;  // the key and the record's id stay one
    own = it->second;

    std::string alias;
    if (aliases_) {
      if (auto a = aliases_->find(id); a != aliases_->end()) alias = a->second;
    }
    // An empty alias, or an alias naming the companion itself, gets no mirror.
    if (!alias.empty() && alias != id) {
      // The card shows the product as installed only when this companion is Installed and every
      // other companion is settled. For example, with companions x and y of product p, x
      // installing while y still downloads mirrors x under p as Installing instead.
      if (own.Status == JobStatus::Installed && !hasIncompleteAliasSiblingsLocked(alias, id)) {
        // The last companion is in: the card shows the product's own job.
        if (auto p = jobs_.find(alias); p != jobs_.end()) {
          JobState m = p->second;
          settleProduct(m);
          mirror = std::move(m);
        } else {
          JobState m = own;
          m.ComponentID = alias;
          m.Status = JobStatus::Installed;
          m.Percent = 100;
          m.Message = "已安装";
          mirror = std::move(m);
        }
      } else {
        // Otherwise the companion's record is mirrored under the product id, with the kind prefix
        // followed by its message, or by its status word when the message is blank.
        std::string detail = tx::TrimSpace(own.Message);
        if (detail.empty()) detail = std::string(jobStatusWord(own.Status));
        JobState m = own;
        m.ComponentID = alias;
        m.Message = aliasPrefix(id) + detail;
        // Done or Installed from one companion is shown as Installing, since the product itself is
        // not finished.
        if (m.Status == JobStatus::Done || m.Status == JobStatus::Installed) m.Status = JobStatus::Installing;
        mirror = std::move(m);
      }
    }
  }
  // Both calls run outside the lock, and the companion's own record goes first.
  emit_(own);
  if (mirror) emit_(*mirror);
}

// Sets Skipped whatever the current status is. Returns false only for an unknown id.
bool JobTable::skip(const std::string& id) {
  JobState copy;
  {
    std::lock_guard lock(mu_);
    auto it = jobs_.find(id);
    if (it == jobs_.end()) return false;
    it->second.Status = JobStatus::Skipped;
    it->second.Message = "用户跳过";
    copy = it->second;
  }
  emit_(copy);
  return true;
}

// Errors become Pending with a retry message, and nothing is emitted for them. Returns true when
// any job now waits for fetch, that is Pending, Paused or a former Error.
bool JobTable::requeue() {
  std::lock_guard lock(mu_);
  bool waiting = false;
  for (auto& [id, j] : jobs_) {
    if (j.Status == JobStatus::Error) {
      j.Status = JobStatus::Pending;
      j.Message = "重试";
    }
    if (waitsForFetch(j.Status)) waiting = true;
  }
  return waiting;
}

// Drops the record, its place in order_ and its auto-install mark. The aliases are left untouched.
void JobTable::remove(const std::string& id) {
  std::lock_guard lock(mu_);
  jobs_.erase(id);
  std::erase(order_, id);
  if (autoInstall_) autoInstall_->erase(id);
}

std::optional<JobState> JobTable::find(const std::string& id) const {
  std::lock_guard lock(mu_);
  auto it = jobs_.find(id);
  if (it == jobs_.end()) return std::nullopt;
  return it->second;
}

// at() relies on order_ and jobs_ holding the same ids, which plan and remove keep in step.
std::vector<JobState> JobTable::snapshot() const {
  std::lock_guard lock(mu_);
  std::vector<JobState> out;
  out.reserve(order_.size());
  for (const auto& id : order_) out.push_back(jobs_.at(id));
  return out;
}

bool JobTable::allFinishedOK() const {
  std::lock_guard lock(mu_);
  // An empty table reports false rather than a vacuous true.
  if (order_.empty()) return false;
  return std::ranges::all_of(order_, [&](const std::string& id) { return finishedOK(jobs_.at(id).Status); });
}

// Marks every bundle id for auto-install, the product included, and keeps any existing marks. It
// replaces all earlier aliases with companion-to-product entries, and the product gets no alias of
// its own.
void JobTable::markBundle(const std::string& productID, const std::vector<std::string>& bundle) {
  std::lock_guard lock(mu_);
  if (!autoInstall_) autoInstall_.emplace();
  aliases_.emplace();
  for (const auto& id : bundle) {
    (*autoInstall_)[id] = true;
    if (id != productID) (*aliases_)[id] = productID;
  }
}

void JobTable::markAutoInstall(const std::vector<std::string>& ids) {
  std::lock_guard lock(mu_);
  if (!autoInstall_) autoInstall_.emplace();
  for (const auto& id : ids) (*autoInstall_)[id] = true;
}

void JobTable::setAliases(std::map<std::string, std::string> aliases) {
  std::lock_guard lock(mu_);
  aliases_ = std::move(aliases);
}

// Consumes the mark, so a second call for the same id returns false. The stored bool is returned,
// so a mark set to false also reads false.
bool JobTable::takeAutoInstall(const std::string& id) {
  std::lock_guard lock(mu_);
  if (!autoInstall_) return false;
  auto it = autoInstall_->find(id);
  if (it == autoInstall_->end()) return false;
  const bool mark = it->second;
  autoInstall_->erase(it);
  return mark;
}

std::map<std::string, bool> JobTable::autoInstallMarks() const {
  std::lock_guard lock(mu_);
  return autoInstall_.value_or(std::map<std::string, bool>{});
}

// No value means the aliases were never set or were finished, which differs from an empty map.
std::optional<std::map<std::string, std::string>> JobTable::aliases() const {
  std::lock_guard lock(mu_);
  return aliases_;
}

// Handles each distinct non-empty product named by an alias once. Products without a job are
// skipped, and those not Done are emitted unchanged. The aliases are cleared even when none were
// set.
void JobTable::finishAliases() {
  std::vector<JobState> settledJobs;
  {
    std::lock_guard lock(mu_);
    if (aliases_) {
      std::set<std::string> products;
      for (const auto& [key, value] : *aliases_) {
        if (!value.empty()) products.insert(value);
      }
      for (const auto& product : products) {
        auto it = jobs_.find(product);
        if (it == jobs_.end()) continue;
        settleProduct(it->second);
        settledJobs.push_back(it->second);
      }
    }
    aliases_.reset();
  }
  for (const auto& j : settledJobs) emit_(j);
}

}  // namespace service

#include "service/job_table.h"

#include <set>
#include <utility>
#include <vector>

#include "base/text.h"

namespace service {

namespace {

std::string aliasPrefix(const std::string& id) {
  if (id == "ios_dev_image") return "开发者镜像：";
  if (id == "tj-signed-ipa") return "脱机主程序：";
  return "附加组件：";
}

// A product job that only waits for its own installation mark: shown as installed.
void settleProduct(JobState& j) {
  if (j.Status != "done") return;
  j.Status = "installed";
  j.Percent = 100;
  if (tx::TrimSpace(j.Message).empty() || j.Message == "下载完成") j.Message = "已安装";
}

}  // namespace

void emitJob(DownloaderService& s, const JobState& job) {
  if (s.app) s.app->Emit("dl:progress", nlohmann::json(job));
}

bool hasIncompleteAliasSiblingsLocked(const DownloaderService& s, const std::string& alias, const std::string& id) {
  if (!s.progressAlias) return false;
  for (const auto& [key, value] : *s.progressAlias) {
    if (value != alias || key == id) continue;
    auto it = s.jobs.find(key);
    if (it == s.jobs.end() || !it->second) return true;
    const std::string& st = it->second->Status;
    if (st != "error" && st != "skipped" && st != "installed") return true;
  }
  return false;
}

void setJob(DownloaderService& s, const std::string& id, const JobChange& change) {
  JobState own;
  std::optional<JobState> mirror;
  {
    std::lock_guard lock(s.mu);
    auto it = s.jobs.find(id);
    if (it == s.jobs.end() || !it->second) return;
    change(*it->second);
    own = *it->second;

    std::string alias;
    if (s.progressAlias) {
      if (auto a = s.progressAlias->find(id); a != s.progressAlias->end()) alias = a->second;
    }
    if (!alias.empty() && alias != id) {
      if (own.Status == "installed" && !hasIncompleteAliasSiblingsLocked(s, alias, id)) {
        // The last companion is in: the card shows the product's own job.
        if (auto p = s.jobs.find(alias); p != s.jobs.end() && p->second) {
          JobState m = *p->second;
          settleProduct(m);
          mirror = std::move(m);
        } else {
          JobState m = own;
          m.ComponentID = alias;
          m.Status = "installed";
          m.Percent = 100;
          m.Message = "已安装";
          mirror = std::move(m);
        }
      } else {
        std::string detail = tx::TrimSpace(own.Message);
        if (detail.empty()) detail = own.Status;
        JobState m = own;
        m.ComponentID = alias;
        m.Message = aliasPrefix(id) + detail;
        if (m.Status == "done" || m.Status == "installed") m.Status = "installing";
        mirror = std::move(m);
      }
    }
  }
  emitJob(s, own);
  if (mirror) emitJob(s, *mirror);
}

void finishProgressAliases(DownloaderService& s) {
  std::vector<JobState> settled;
  {
    std::lock_guard lock(s.mu);
    if (s.progressAlias) {
      std::set<std::string> products;
      for (const auto& [key, value] : *s.progressAlias) {
        if (!value.empty()) products.insert(value);
      }
      for (const auto& product : products) {
        auto it = s.jobs.find(product);
        if (it == s.jobs.end() || !it->second) continue;
        settleProduct(*it->second);
        settled.push_back(*it->second);
      }
    }
    s.progressAlias.reset();
  }
  for (const auto& j : settled) emitJob(s, j);
}

std::vector<JobState> DownloaderService::GetJobStates() {
  std::lock_guard lock(mu);
  std::vector<JobState> out;
  out.reserve(order.size());
  for (const auto& id : order) {
    if (auto it = jobs.find(id); it != jobs.end() && it->second) out.push_back(*it->second);
  }
  return out;
}

bool DownloaderService::AllDownloadsFinishedOK() {
  std::lock_guard lock(mu);
  if (order.empty()) return false;
  for (const auto& id : order) {
    auto it = jobs.find(id);
    if (it == jobs.end() || !it->second) return false;
    const std::string& st = it->second->Status;
    if (st != "done" && st != "installed" && st != "skipped") return false;
  }
  return true;
}

}  // namespace service

// Construction and wiring of the one DownloaderService.
#include "manifest/embedded_sample.h"
#include "service/downloader_service.h"

namespace service {

DownloaderService::DownloaderService(Settings s)
    : embedded(manifest::EmbeddedSample()),
      jobs([this](const JobState& job) {
        if (app) app->Emit("dl:progress", nlohmann::json(job));
      }),
      settings(std::move(s)) {}

DownloaderService::~DownloaderService() {
  // The service normally lives until the process ends; tests destroy theirs, and must
  // not leave the queue's task running on a dead object.
  if (queueThread.joinable()) queueThread.join();
}

void DownloaderService::attachRuntime(std::shared_ptr<AppRuntime> runtime,
                                      std::shared_ptr<std::atomic<bool>> quitFlag) {
  app = std::move(runtime);
  allowQuit = std::move(quitFlag);
}

std::vector<JobState> DownloaderService::GetJobStates() { return jobs.snapshot(); }

bool DownloaderService::AllDownloadsFinishedOK() { return jobs.allFinishedOK(); }

std::unique_ptr<DownloaderService> NewDownloaderService() {
  return std::make_unique<DownloaderService>(Settings::FromEnvironment());
}

}  // namespace service

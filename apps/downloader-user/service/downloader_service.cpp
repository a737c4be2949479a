// Construction and wiring of the one DownloaderService.
#include "service/downloader_service.h"

#include "manifest/embedded_sample.h"

namespace service {

DownloaderService::DownloaderService(Settings s)
    : embedded_(manifest::EmbeddedSample()),
      settings_(std::move(s)),
      jobs_([this](const JobState& job) {
        if (app_) app_->Emit("dl:progress", nlohmann::json(job));
      }) {}

DownloaderService::~DownloaderService() {
  // The service normally lives until the process ends; tests destroy theirs, and must
  // not leave the queue's task running on a dead object.
  run_.wait();
}

void DownloaderService::attachRuntime(std::shared_ptr<AppRuntime> runtime,
                                      std::shared_ptr<std::atomic<bool>> quitFlag) {
  app_ = std::move(runtime);
  allowQuit_ = std::move(quitFlag);
}

std::unique_ptr<DownloaderService> NewDownloaderService() {
  return std::make_unique<DownloaderService>(Settings::FromEnvironment());
}

}  // namespace service

// The wait for outside work of the backend contract.
#include "platform/scene/backend.h"

#include <atomic>

namespace platform {

namespace {
std::atomic<OutsideWorkWait> gOutsideWorkWait{nullptr};
}  // namespace

void SetOutsideWorkWait(OutsideWorkWait wait) { gOutsideWorkWait.store(wait); }

void SettleOutsideWork() {
    if (OutsideWorkWait wait = gOutsideWorkWait.load()) wait();
}

}  // namespace platform

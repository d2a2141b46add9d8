#pragma once

#include "conversation/BubbleActions.h"
#include "core/ProcessValues.h"

#include <memory>
#include <mutex>

namespace kovamind {

// A copy of the process values that worker threads may read: the UI thread refreshes it after
// every change (sign-in, ERP login), a worker takes its own copy under the lock.
class TSharedValues final {
public:
    void Refresh(const TProcessValues &values)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        values_ = values;
    }
    TProcessValues Copy() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return values_;
    }

private:
    mutable std::mutex mutex_;
    TProcessValues values_;
};

// The bubbles' actions wired to the platform server (ratings) and the ERP components (account
// check, attachment lookup, opening programs).
std::shared_ptr<const TBubbleActions> RealBubbleActions(std::shared_ptr<const TSharedValues> values);

}  // namespace kovamind

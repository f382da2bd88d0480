#include "analysis/AnalysisThreads.h"

#include <algorithm>
#include <mutex>
#include <opencv2/core.hpp>

void SetAnalysisThreadCount(int threads) {
  static std::once_flag once;
  std::call_once(once, [threads] {
    if (threads <= 0) return;
    // More threads than OpenCV's own choice (the cores it may run on) buy nothing, and its
    // thread library warns on the standard error about every such request.
    cv::setNumThreads(std::min(threads, cv::getNumThreads()));
  });
}

int AnalysisThreadCount() { return cv::getNumThreads(); }

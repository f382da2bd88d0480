#include "analysis/AnalysisThreads.h"

#include <mutex>
#include <opencv2/core.hpp>

void SetAnalysisThreadCount(int threads) {
  static std::once_flag once;
  std::call_once(once, [threads] {
    if (threads > 0) cv::setNumThreads(threads);
  });
}

int AnalysisThreadCount() { return cv::getNumThreads(); }

#pragma once
// How many threads the picture analysis (OpenCV) may use. OpenCV keeps one count for the whole
// process, and changing it while another thread is inside one of its parallel loops crashes
// it, so it is set once, at start-up, and never around a call.

// Sets the count the first time it is called (0 or less: one per core, OpenCV's own choice;
// never more than that); later calls change nothing. Call it before any analysis runs.
void SetAnalysisThreadCount(int threads);

// The count OpenCV uses now.
int AnalysisThreadCount();

#include "formats/Png.h"

BitmapPtr LoadPng(const std::string&, float*) { return nullptr; }
int SavePng(const std::string&, const Bitmap&, float) { return 0; }

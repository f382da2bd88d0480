#include "formats/Jpeg.h"

BitmapPtr LoadJpeg(const std::string&, float*) { return nullptr; }
int SaveJpeg(const std::string&, const Bitmap&, int, int, float) { return 0; }

#include "formats/Tiff.h"

BitmapPtr LoadTiff(const std::string&, float*) { return nullptr; }
int SaveTiff(const std::string&, const Bitmap&, float) { return 0; }

#include "formats/Bmp.h"

BitmapPtr LoadBmp(const std::string&, float*) { return nullptr; }
int SaveBmp(const std::string&, const Bitmap&, float) { return 0; }

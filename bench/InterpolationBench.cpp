// How well the two interpolations turn pictures, beside OpenCV's warpAffine given the same map
// (bilinear, bicubic and Lanczos4), all in the same run:
// - PSNR of one turn of a band-limited picture (512 x 512, each channel 128 plus 24 cosines of
//   amplitude 7, radii 0.02 to 0.45 cycles a pixel, random directions and phases) against the
//   same formula at the turned positions, and the mean bias;
// - PSNR of a photo and of a chart (text of 8 to 16 pixels, pairs of 1-pixel lines) turned
//   15 times by 24 degrees, 8 bits kept between turns, against the original;
// - the response after one 5-degree turn: each cosine's amplitude (least squares through the
//   exact map) over its true one;
// - time for 6000 x 4000 at 30 degrees (Grow), one thread and all cores;
// beside them bilinear interpolation in doubles at the exact map, the bilinear rule's limit.
// PSNR is over the three channels of the central disc of radius 0.4 min(w, h), size kept.
//
//   bench_InterpolationBench [photo]   (the photo defaults to the shared test data's mountain)

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "formats/Jpeg.h"
#include "imaging/Rotate.h"
#include "imaging/RotateGeometry.h"
#include "platform/ThreadBudget.h"

#ifdef SPINDRA_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace {

constexpr double kPi = std::numbers::pi;
double Radians(double degrees) { return degrees * kPi / 180; }

// A picture turned by an angle, the source's size kept: a 32-bit bottom-up bitmap.
using Turn = std::function<BitmapPtr(const Bitmap& source, double angle)>;

struct Method {
  std::string name;
  Turn keep;                                   // size kept, for the measures
  std::function<void(const Bitmap&, int)> big;  // 30 degrees, Grow, on so many threads
};

#ifdef SPINDRA_HAVE_OPENCV
// OpenCV reads our rows as they lie in memory, bottom row first, so its y is our v and the
// engine's map is its inverse map as it stands.
cv::Mat MapOf(const RotationGeometry& g) {
  const AffineMap& m = g.exact;
  return (cv::Mat_<double>(2, 3) << m.columnU, m.rowU, m.u0, m.columnV, m.rowV, m.v0);
}

BitmapPtr WarpOpenCV(const Bitmap& source, double angle, SizeRule rule, int flags) {
  RotationGeometry g;
  if (!ComputeRotationGeometry(source.width, source.height, angle, rule, &g)) return nullptr;
  const int type = source.format.channels == 4 ? CV_8UC4 : CV_8UC3;
  const cv::Mat src(source.height, source.width, type, const_cast<std::uint8_t*>(source.pixels.data()), source.stride);
  cv::Mat src4;
  if (type == CV_8UC3)
    cv::cvtColor(src, src4, cv::COLOR_BGR2BGRA);
  else
    src4 = src;
  BitmapPtr out = CreateBitmap(g.outputWidth, g.outputHeight, 32, PixelBuffer::Init::Uninitialized);
  cv::Mat dst(g.outputHeight, g.outputWidth, CV_8UC4, out->pixels.data(), out->stride);
  cv::warpAffine(src4, dst, MapOf(g), dst.size(), flags | cv::WARP_INVERSE_MAP, cv::BORDER_CONSTANT, cv::Scalar::all(0));
  return out;
}
#endif

// Bilinear interpolation at the exact map in doubles, rounded to 8 bits once: what any
// bilinear rule can reach on these pictures, beside which the engine's fixed point is judged.
BitmapPtr BilinearInDoubles(const Bitmap& source, double angle) {
  RotationGeometry g;
  if (!ComputeRotationGeometry(source.width, source.height, angle, SizeRule::Keep, &g)) return nullptr;
  BitmapPtr wide = CreateBitmap(source.width, source.height, 32);
  for (std::int32_t y = 0; y < source.height; ++y) ConvertRowTo32(source, y, wide->MemoryRow(y));
  wide->topDown = source.topDown;
  BitmapPtr out = CreateBitmap(g.outputWidth, g.outputHeight, 32);
  const AffineMap& m = g.exact;
  const auto at = [&](std::int32_t x, std::int32_t y, int c) -> double {
    x = std::clamp(x, 0, source.width - 1);
    y = std::clamp(y, 0, source.height - 1);
    return wide->RowFromBottom(y)[4 * x + c];
  };
  for (std::int32_t j = 0; j < g.outputHeight; ++j)
    for (std::int32_t i = 0; i < g.outputWidth; ++i) {
      const double u = m.u0 + i * m.columnU + j * m.rowU, v = m.v0 + i * m.columnV + j * m.rowV;
      if (u < 0 || v < 0 || u >= source.width || v >= source.height) continue;
      const auto x = static_cast<std::int32_t>(std::floor(u)), y = static_cast<std::int32_t>(std::floor(v));
      const double fx = u - x, fy = v - y;
      for (int c = 0; c < 4; ++c) {
        const double value = (at(x, y, c) * (1 - fx) + at(x + 1, y, c) * fx) * (1 - fy) +
                             (at(x, y + 1, c) * (1 - fx) + at(x + 1, y + 1, c) * fx) * fy;
        out->RowFromBottom(j)[4 * i + c] = static_cast<std::uint8_t>(std::lround(value));
      }
    }
  return out;
}

std::vector<Method> Methods() {
  std::vector<Method> methods;
  methods.push_back({"Bilinear in doubles", BilinearInDoubles, nullptr});
  for (Interpolation interpolation : {Interpolation::Bilinear, Interpolation::Sharp}) {
    methods.push_back({interpolation == Interpolation::Bilinear ? "Spindra bilinear" : "Spindra sharp",
                       [=](const Bitmap& s, double angle) { return RotateBitmap(&s, angle, SizeRule::Keep, interpolation); },
                       [=](const Bitmap& s, int threads) {
                         SetThreadBudget(threads);
                         BitmapPtr out = RotateBitmap(&s, Radians(30), SizeRule::Grow, interpolation);
                         SetThreadBudget(0);
                       }});
  }
#ifdef SPINDRA_HAVE_OPENCV
  const std::pair<const char*, int> peers[] = {
      {"OpenCV INTER_LINEAR", cv::INTER_LINEAR}, {"OpenCV INTER_CUBIC", cv::INTER_CUBIC}, {"OpenCV INTER_LANCZOS4", cv::INTER_LANCZOS4}};
  for (const auto& [name, flags] : peers)
    methods.push_back({name, [=](const Bitmap& s, double angle) { return WarpOpenCV(s, angle, SizeRule::Keep, flags); },
                       [=](const Bitmap& s, int threads) {
                         cv::setNumThreads(threads);
                         BitmapPtr out = WarpOpenCV(s, Radians(30), SizeRule::Grow, flags);
                         cv::setNumThreads(-1);
                       }});
#endif
  return methods;
}

bool InDisc(std::int32_t i, std::int32_t j, std::int32_t w, std::int32_t h) {
  const double di = i - (w - 1) / 2.0, dj = j - (h - 1) / 2.0, r = 0.4 * std::min(w, h);
  return di * di + dj * dj <= r * r;
}

struct Error {
  double psnr, bias;
};

// `reference(i, j, c)` is the true value of channel c (B, G, R) at output pixel (i, j).
template <typename Reference>
Error Compare(const Bitmap& out, const Reference& reference) {
  double squares = 0, sum = 0;
  std::uint64_t count = 0;
  for (std::int32_t j = 0; j < out.height; ++j)
    for (std::int32_t i = 0; i < out.width; ++i) {
      if (!InDisc(i, j, out.width, out.height)) continue;
      const std::uint8_t* p = out.RowFromBottom(j) + 4 * i;
      for (int c = 0; c < 3; ++c) {
        const double d = p[c] - reference(i, j, c);
        squares += d * d;
        sum += d;
        ++count;
      }
    }
  return {10 * std::log10(255.0 * 255.0 * static_cast<double>(count) / squares), sum / static_cast<double>(count)};
}

// The band-limited picture's cosines, per channel.
struct Cosine {
  double fu, fv, phase, radius;
};
constexpr int kCosines = 24;
constexpr double kAmplitude = 7;

struct BandLimited {
  std::array<std::array<Cosine, kCosines>, 3> channels;
  double At(double u, double v, int c) const {
    double x = 128;
    for (const Cosine& k : channels[c]) x += kAmplitude * std::cos(2 * kPi * (k.fu * u + k.fv * v) + k.phase);
    return x;
  }
};

BandLimited MakeBandLimited() {
  BandLimited b;
  std::mt19937 rng(1995);
  std::uniform_real_distribution<double> turn(0, 2 * kPi);
  for (auto& channel : b.channels)
    for (int k = 0; k < kCosines; ++k) {
      const double radius = 0.02 + (0.45 - 0.02) * k / (kCosines - 1), direction = turn(rng);
      channel[k] = {radius * std::cos(direction), radius * std::sin(direction), turn(rng), radius};
    }
  return b;
}

BitmapPtr Render(const BandLimited& b, std::int32_t n) {
  BitmapPtr out = CreateBitmap(n, n, 24);
  for (std::int32_t y = 0; y < n; ++y)
    for (std::int32_t x = 0; x < n; ++x)
      for (int c = 0; c < 3; ++c)
        out->RowFromBottom(y)[3 * x + c] = static_cast<std::uint8_t>(std::clamp(std::lround(b.At(x, y, c)), 0l, 255l));
  return out;
}

// The amplitude of each cosine in `out`, found by least squares over the disc with all 24
// cosines (and a constant) at the exact map's positions, over kAmplitude.
std::array<double, kCosines> Response(const Bitmap& out, const RotationGeometry& g, const BandLimited& b, int c) {
  constexpr int n = 2 * kCosines + 1;
  std::vector<double> normal(n * n, 0.0), rhs(n, 0.0), row(n);
  const AffineMap& m = g.exact;
  for (std::int32_t j = 0; j < out.height; j += 1)
    for (std::int32_t i = 0; i < out.width; ++i) {
      if (!InDisc(i, j, out.width, out.height)) continue;
      const double u = m.u0 + i * m.columnU + j * m.rowU, v = m.v0 + i * m.columnV + j * m.rowV;
      row[0] = 1;
      for (int k = 0; k < kCosines; ++k) {
        const Cosine& q = b.channels[c][k];
        const double phase = 2 * kPi * (q.fu * u + q.fv * v) + q.phase;
        row[1 + 2 * k] = std::cos(phase);
        row[2 + 2 * k] = std::sin(phase);
      }
      const double value = out.RowFromBottom(j)[4 * i + c];
      for (int r = 0; r < n; ++r) {
        rhs[r] += row[r] * value;
        for (int s = 0; s < n; ++s) normal[r * n + s] += row[r] * row[s];
      }
    }
  // Gaussian elimination with partial pivoting.
  for (int col = 0; col < n; ++col) {
    int pivot = col;
    for (int r = col + 1; r < n; ++r)
      if (std::abs(normal[r * n + col]) > std::abs(normal[pivot * n + col])) pivot = r;
    for (int s = 0; s < n; ++s) std::swap(normal[col * n + s], normal[pivot * n + s]);
    std::swap(rhs[col], rhs[pivot]);
    for (int r = col + 1; r < n; ++r) {
      const double f = normal[r * n + col] / normal[col * n + col];
      for (int s = col; s < n; ++s) normal[r * n + s] -= f * normal[col * n + s];
      rhs[r] -= f * rhs[col];
    }
  }
  std::vector<double> x(n);
  for (int r = n - 1; r >= 0; --r) {
    double s = rhs[r];
    for (int t = r + 1; t < n; ++t) s -= normal[r * n + t] * x[t];
    x[r] = s / normal[r * n + r];
  }
  std::array<double, kCosines> response;
  for (int k = 0; k < kCosines; ++k) response[k] = std::hypot(x[1 + 2 * k], x[2 + 2 * k]) / kAmplitude;
  return response;
}

BitmapPtr To24(const Bitmap& b) {
  BitmapPtr out = CreateBitmap(b.width, b.height, 24);
  for (std::int32_t y = 0; y < b.height; ++y) ConvertRowTo24(b, y, out->MemoryRow(y));
  out->topDown = false;
  return out;
}

BitmapPtr RoundTrip(const Method& method, const Bitmap& source) {
  BitmapPtr current = To24(source);
  for (int k = 0; k < 15; ++k) {
    BitmapPtr turned = method.keep(*current, Radians(24));
    current = To24(*turned);
  }
  return current;
}

Error AgainstOriginal(const Bitmap& out, const Bitmap& original) {
  return Compare(out, [&](std::int32_t i, std::int32_t j, int c) -> double {
    return original.RowFromBottom(j)[original.format.BytesPerPixel() * i + c];
  });
}

// As Compare, for a 24-bit picture.
Error Compare24(const Bitmap& a, const Bitmap& original) {
  BitmapPtr wide = CreateBitmap(a.width, a.height, 32);
  for (std::int32_t y = 0; y < a.height; ++y) ConvertRowTo32(a, y, wide->MemoryRow(y));
  return AgainstOriginal(*wide, original);
}

BitmapPtr MakeChart() {
#ifdef SPINDRA_HAVE_OPENCV
  cv::Mat chart(512, 512, CV_8UC3, cv::Scalar::all(255));
  int y = 40;
  for (int px = 8; px <= 16; ++px) {
    const double scale = cv::getFontScaleFromHeight(cv::FONT_HERSHEY_SIMPLEX, px, 1);
    cv::putText(chart, "Spindra turns pictures 0123456789", cv::Point(40, y), cv::FONT_HERSHEY_SIMPLEX, scale,
                cv::Scalar::all(0), 1, cv::LINE_AA);
    y += px + 10;
  }
  // Pairs of 1-pixel lines, 1 to 4 pixels apart, upright and across.
  for (int gap = 1; gap <= 4; ++gap)
    for (int pair = 0; pair < 3; ++pair) {
      const int at = 60 + (gap - 1) * 40 + pair * 12;
      for (int line : {0, gap + 1}) {
        chart(cv::Rect(at + line, y + 10, 1, 90)).setTo(cv::Scalar::all(0));
        chart(cv::Rect(260, y + 10 + (gap - 1) * 24 + pair * 8 + line, 190, 1)).setTo(cv::Scalar::all(0));
      }
    }
  BitmapPtr out = CreateBitmap(512, 512, 24);
  for (int r = 0; r < 512; ++r) std::memcpy(out->MemoryRow(r), chart.ptr(r), 512 * 3);
  return out;
#else
  return nullptr;
#endif
}

double Milliseconds(const std::function<void()>& run) {
  double best = 1e300;
  for (int k = 0; k < 3; ++k) {
    const auto start = std::chrono::steady_clock::now();
    run();
    best = std::min(best, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string photoPath = argc > 1 ? argv[1] : std::string(SPINDRA_SHARED_TESTDATA) + "/jpeg/pillow/exif-72dpi-int.jpg";
  const std::vector<Method> methods = Methods();
  const BandLimited band = MakeBandLimited();
  const BitmapPtr bandPicture = Render(band, 512);
  const double angles[] = {0.3, 1.7, 7.5, 33};

  std::printf("One turn of the band-limited picture: PSNR in dB (mean bias in levels)\n");
  std::printf("%-24s", "");
  for (double a : angles) std::printf("%16.1f", a);
  std::printf("\n");
  for (const Method& m : methods) {
    std::printf("%-24s", m.name.c_str());
    for (double a : angles) {
      RotationGeometry g;
      ComputeRotationGeometry(512, 512, Radians(a), SizeRule::Keep, &g);
      const BitmapPtr out = m.keep(*bandPicture, Radians(a));
      const AffineMap& map = g.exact;
      const Error e = Compare(*out, [&](std::int32_t i, std::int32_t j, int c) {
        return band.At(map.u0 + i * map.columnU + j * map.rowU, map.v0 + i * map.columnV + j * map.rowV, c);
      });
      std::printf("%9.2f (%+5.3f)", e.psnr, e.bias);
    }
    std::printf("\n");
  }

  std::printf("\nResponse after one 5-degree turn (least squares through the exact map)\n");
  std::printf("%-24s %12s %12s %12s\n", "", "at 0.40", "largest", "smallest");
  for (const Method& m : methods) {
    RotationGeometry g;
    ComputeRotationGeometry(512, 512, Radians(5), SizeRule::Keep, &g);
    const BitmapPtr out = m.keep(*bandPicture, Radians(5));
    double atPoint4 = 0, largest = 0, smallest = 1e9;
    for (int c = 0; c < 3; ++c) {
      const auto response = Response(*out, g, band, c);
      int nearest = 0;
      for (int k = 0; k < kCosines; ++k) {
        if (std::abs(band.channels[c][k].radius - 0.4) < std::abs(band.channels[c][nearest].radius - 0.4)) nearest = k;
        largest = std::max(largest, response[k]);
        smallest = std::min(smallest, response[k]);
      }
      atPoint4 += response[nearest] / 3;
    }
    std::printf("%-24s %12.3f %12.3f %12.3f\n", m.name.c_str(), atPoint4, largest, smallest);
  }

  const LoadedPicture photo = LoadJpeg(photoPath);
  const BitmapPtr chart = MakeChart();
  std::printf("\n15 turns by 24 degrees, 8 bits between turns: PSNR in dB (mean bias)\n");
  std::printf("%-24s %18s %18s\n", "", "photo", "chart");
  for (const Method& m : methods) {
    std::printf("%-24s", m.name.c_str());
    if (photo.bitmap) {
      const Error e = Compare24(*RoundTrip(m, *photo.bitmap), *photo.bitmap);
      std::printf("    %6.2f (%+6.3f)", e.psnr, e.bias);
    } else {
      std::printf(" %18s", "no photo");
    }
    if (chart) {
      const Error e = Compare24(*RoundTrip(m, *chart), *chart);
      std::printf("    %6.2f (%+6.3f)", e.psnr, e.bias);
    }
    std::printf("\n");
  }
  if (photo.bitmap) std::printf("(photo: %s, %d x %d)\n", photoPath.c_str(), photo.bitmap->width, photo.bitmap->height);

  std::printf("\n6000 x 4000 at 30 degrees, Grow: best of three, ms\n");
  std::printf("%-24s %12s %12s\n", "", "1 thread", "all cores");
  BitmapPtr big = CreateBitmap(6000, 4000, 32, PixelBuffer::Init::Uninitialized);
  std::mt19937 rng(12345);
  for (std::size_t i = 0; i < big->pixels.size(); ++i) big->pixels.data()[i] = i % 4 == 3 ? 255 : static_cast<std::uint8_t>(rng());
  const int all = MachineThreadBudget();  // the cores this process may use
  for (const Method& m : methods)
    if (m.big)
      std::printf("%-24s %12.1f %12.1f\n", m.name.c_str(), Milliseconds([&] { m.big(*big, 1); }),
                  Milliseconds([&] { m.big(*big, all); }));
  return 0;
}

#pragma once
// The angle as the user types and reads it: degrees with '.' as the decimal point whatever the
// process locale. The angle dialog and spindra-cli convert alike, so a typed angle and
// `--degrees` give the same rendering.

#include <optional>
#include <string>

// degrees x pi x (1/180), the products in extended precision, rounded once to a double.
double DegreesToRadians(double degrees);
// radians x 180 x (1/pi), the same way.
double RadiansToDegrees(double radians);
// "%.2lf" of the angle in degrees, whole however long.
std::string FormatAngleDegrees(double radians);
// The longest leading decimal number of `text` (white space skipped, optional sign, fraction
// and exponent), as strtod reads it in the C locale; 0 when there is none.
double ParseAngleText(const std::string& text);
// True when the whole of `text` is one decimal number as ParseAngleText reads it (no white
// space, nothing after it).
bool IsDecimalNumber(const std::string& text);
// The degrees a person typed: surrounding white space, an optional sign, digits with '.' or ','
// as the decimal separator (whatever the locale), an optional exponent and a trailing "°" or
// "deg". Nothing for anything else, an empty text included. A number beyond the doubles
// reads as infinity.
std::optional<double> ReadTypedDegrees(const std::string& text);

#pragma once
// Filling the string table's printf-style texts. Numbers are written with '.' as the decimal
// point whatever the process locale (Qt sets it from the environment, after which printf would
// write ',' under a German locale), and nothing is ever cut short.

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <variant>

// "%.2lf" of `value` as the C locale prints it, whole however long ("inf", "nan" as printf).
std::string FormatTwoDecimals(double value);

using ResTextArg = std::variant<double, int, std::string>;

// `format` with its "%.2lf", "%d" and "%s" replaced by `args` in order and "%%" by "%"; "%2$d"
// and "%2$s" take the argument of that number (1 to 9) instead. A directive without an
// argument of its type is left as it stands.
std::string FormatResText(std::string_view format, std::span<const ResTextArg> args);
inline std::string FormatResText(std::string_view format, std::initializer_list<ResTextArg> args) {
  return FormatResText(format, std::span<const ResTextArg>(args.begin(), args.size()));
}

#pragma once
// The machine-readable line every benchmark prints for each work it measures, read by bench/run:
//   BENCH {"work":…,"size":…,"median_ms":…,"reference":…,"reference_ms":…,"ratio":…,"goal":…,"met":…}
// and the verdict line that ends a benchmark's output.
#include <QtGlobal>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace bench {

// The median of timings in nanoseconds, in milliseconds.
inline double medianMs(std::vector<qint64> nanoseconds)
{
    std::sort(nanoseconds.begin(), nanoseconds.end());
    const size_t n = nanoseconds.size();
    const double middle =
        n % 2 ? double(nanoseconds[n / 2]) : (nanoseconds[n / 2 - 1] + nanoseconds[n / 2]) / 2.0;
    return middle / 1e6;
}

inline std::string jsonText(const std::string& text)
{
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

inline std::string jsonNumber(std::optional<double> value)
{
    if (!value || !std::isfinite(*value))
        return "null";
    // Three decimals below 10 ms, so that sub-millisecond works keep their figure.
    char text[32];
    std::snprintf(text, sizeof text, std::fabs(*value) < 10 ? "%.3f" : "%.1f", *value);
    return text;
}

struct Line {
    std::string work;
    std::string size;
    double medianMs = 0;
    std::string reference = "none";
    std::optional<double> referenceMs;
    std::string goal;
    bool met = true;
    std::optional<double> peakMb;
};

// Prints the line; the ratio is the median over the reference's, when there is one.
inline void print(const Line& line)
{
    std::optional<double> ratio;
    if (line.referenceMs && *line.referenceMs > 0)
        ratio = line.medianMs / *line.referenceMs;
    char ratioText[32] = "null";
    if (ratio)
        std::snprintf(ratioText, sizeof ratioText, "%.3f", *ratio);
    std::printf("BENCH {\"work\":%s,\"size\":%s,\"median_ms\":%s,\"reference\":%s,\"reference_ms\":%s,"
                "\"ratio\":%s,\"goal\":%s,\"met\":%s",
                jsonText(line.work).c_str(), jsonText(line.size).c_str(), jsonNumber(line.medianMs).c_str(),
                jsonText(line.reference).c_str(), jsonNumber(line.referenceMs).c_str(), ratioText,
                jsonText(line.goal).c_str(), line.met ? "true" : "false");
    if (line.peakMb)
        std::printf(",\"peak_mb\":%s", jsonNumber(line.peakMb).c_str());
    std::printf("}\n");
    std::fflush(stdout);
}

// The last line: every goal met, or which were missed. Returns the exit code: 0 met, 2 missed.
inline int verdict(const char* name, int missed)
{
    if (missed == 0)
        std::printf("%s: every goal met\n", name);
    else
        std::printf("%s: %d goal%s missed\n", name, missed, missed == 1 ? "" : "s");
    std::fflush(stdout);
    return missed == 0 ? 0 : 2;
}

} // namespace bench

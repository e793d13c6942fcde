#pragma once
// Shared by File.cpp and FileSystem.cpp only: turning a caller's path into the text handed to the
// kernel, and the one shape of a platform-failure report.

#include <string>
#include <string_view>

// MakeAbsolutePath(path) into absolute. A path holding a zero byte would reach the kernel cut
// short at the zero, naming some other file: it is refused with a report naming operation, and
// the result is false.
bool ResolvePlatformPath(std::string_view path, std::string& absolute, const char* operation);

// Reports "<what> <path>: <the platform's text for error>" as an error.
void ReportPlatformFailure(const char* what, const std::string& path, int error);

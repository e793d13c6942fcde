#pragma once
// The hardware-statistics report: once per installation the player describes the machine it runs
// on (system, processor, graphics device, memory, screen, device identifier, application) as one
// form text. It is posted as an ordinary web request only when a statistics host is configured
// (SetHardwareStatisticsHost, or the command line's "-stats-host http://host:port"); by default it
// is written into the local services' outbox as one JSON file holding the form, and nothing goes
// over the network. The preference "StatsDone" ("yes"/"no") is set before the report leaves, so a
// failed or interrupted report is not repeated. The answer of a post is ignored.
//
// Main thread only.

#include <string>
#include <string_view>

class WWW;

struct HardwareStatisticsValues
{
    std::string os;
    std::string cpu;
    std::string gfxName;
    std::string gfxVendor;
    std::string gfxVersion; // the driver text already taken out (RemoveDriverFromVersion)
    std::string gfxDriver;
    int cpuCount = 0;
    int ramMB = 0;
    int vramMB = 0;
    unsigned screenWidth = 0;
    unsigned screenHeight = 0;
    int flags = 0;
    std::string appId;
    std::string uuid;
    std::string model;
    std::string engineVersion;
    std::string build;
};

// The form encoding of one value: a space becomes "+"; a byte below 0x20 or above 0x7E and each
// of @ & ; : < > = ? " ' / \ ! # % + becomes "%" and two lowercase hexadecimal digits.
std::string FormEncodeStatisticsValue(std::string_view value);
// When the driver text occurs in the version text at position 2 or later, the driver text and the
// one character before it are removed.
std::string RemoveDriverFromVersion(const std::string& version, const std::string& driver);
// The flags: bits 6, 7 and 11 always; 24 with depth textures, 25 with shadow-comparison samplers.
int HardwareStatisticsFlags(bool depthTextures, bool shadowSamplers);
// 32 lowercase hexadecimal digits: the MD5 of the salt, uuid, os, cpu and the graphics device's
// name, vendor and version.
std::string HardwareStatisticsHash(const HardwareStatisticsValues& values);
// "os=...&cpu=...&gfxname=...&gfxvendor=...&gfxversion=...&gfxdriver=...&cpucount=...&ram=...
// &vram=...&screen=...&platform=8&flags=...&hash=...&appId=...&uuid=...&model=...&orvel=...
// &build=..."
std::string BuildHardwareStatisticsForm(const HardwareStatisticsValues& values);
// The values of this machine and player (graphics caps, screen, player and build settings).
HardwareStatisticsValues CollectHardwareStatistics();

// "" (the default): the outbox. Else the base of the statistics host ("http://host:port"); the
// report goes to its "/HWStats.cgi". Only http and https bases are taken (others are reported).
bool SetHardwareStatisticsHost(const std::string& host);
std::string GetHardwareStatisticsHost();

enum class HardwareStatisticsOutcome
{
    kNotSent,        // not interactive, switched off, or sent before
    kPosted,         // a request to the configured host was started (*request)
    kWrittenToOutbox,
    kFailed          // the outbox could not be written (reported); not tried again
};
// Called once by the graphics start-up. *request receives a started post (else stays null).
HardwareStatisticsOutcome SendHardwareStatistics(WWW** request);
// At quit: releases the request (when there is one) and clears the holder.
void ReleaseHardwareStatistics(WWW** request);

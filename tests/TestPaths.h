#pragma once

// Where a test program finds its data, its helper programs and the built plug-ins. Each program gets these
// from one small source file the build writes for it, so that no other test object depends on the folder
// it was built in and the compiler cache serves every clone alike.
namespace testpaths
{
const char* dataDir();
const char* supportDir();
const char* settingsClient();
const char* logWriter();
const char* screenshotDir();
const char* vst3BinaryDir();
const char* vst3Binary();
const char* clapPath();
const char* manualFigures();
const char* manualSource();
}

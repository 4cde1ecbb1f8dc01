// Resource identifiers of the demo setup package.
#pragma once

#define IDR_TORVANE_EXE 101
#define IDR_FILLER 102

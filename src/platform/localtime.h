#pragma once

// While TZ is unset the C library checks the zone file again on every local time conversion
// (two stat calls per date shown). Naming the system's zone file in TZ has it read once; a
// TZ the user set is left alone. Call before any local time conversion.
void PinLocalTimeZone();

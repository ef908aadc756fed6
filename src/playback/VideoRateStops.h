#pragma once

// The rate slider's stops: the rate of a stop 0 to 10 (single precision), 1 for any other
// value; the stop of a rate, 5 for a rate not in the table.
float videoRateForStop(double stop);
int stopForVideoRate(double rate);

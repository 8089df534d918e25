// Resource ids of the sample programs.
#pragma once
#define IDR_SAMPLE_CLIENT 1  // RCDATA: the sample client's program image

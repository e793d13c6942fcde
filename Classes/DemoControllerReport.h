#pragma once
// Prints each demo controller the resources hold ("demo controllers/…") with its layer, state,
// parameter and clip counts, or that there is none.

void ReportDemoControllers();

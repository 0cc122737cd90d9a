// One-line reports of the data sets' bad indices and unknown names, rate-limited.
#pragma once

namespace pelodata {

void ReportBadField(const char* className, const char* operation, int field, int fieldCount);
void ReportBadItem(const char* className, const char* operation, int item, int itemCount);
void ReportBadCharacter(const char* className, const char* operation, unsigned int index, unsigned int capacity);
void ReportUnknownName(const char* className, const char* operation, const char* name);

}  // namespace pelodata

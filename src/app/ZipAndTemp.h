#pragma once
// ZIP members extracted into the program's temporary folder, and that folder's upkeep.

#include <QString>

bool ExtractFromZip(const QString& archive, const QString& member, const QString& folder);
void CleanTempFolder();
QString TempFolder(); // AppDir + "Temp/"

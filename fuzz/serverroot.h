// For targets that run the game's host: its settings and lock in the scratch folder, the sample
// game folder as its data root.
#pragma once

class CStaticData;

namespace fuzzfiles {

// Sets up once per process: the sample game's files with "scenario.res" mounted (see
// UseGameFiles), the settings and runtime folders inside the scratch folder, and the game folder
// as the server's BaseDir setting.
void UseGameAsServerRoot();

// The sample game's data tables, loaded once per process.
CStaticData& GameTables();

} // namespace fuzzfiles

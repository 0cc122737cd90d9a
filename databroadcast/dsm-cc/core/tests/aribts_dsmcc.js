// Lists the DSM-CC download messages of a transport stream as aribts reads them: one line per DII
// module ("dii module=1 size=133 version=125") and per DDB ("ddb module=2 version=125 block=3
// length=4066"). Used by the engine's tests as an independent reading of a capture.
"use strict";

const fs = require("fs");
const aribts = require(process.argv[2]);

const connector = new aribts.TsReadableConnector();
const packets = new aribts.TsPacketParser();
const sections = new aribts.TsSectionParser();

sections.on("dsmcc", section => {
    const s = section.decode();
    if (s.table_id === 0x3B) {
        const m = s.userNetworkMessage.decode();
        if (m.messageId !== 0x1002) return;
        for (const module of m.modules) {
            console.log(`dii module=${module.moduleId} size=${module.moduleSize} version=${module.moduleVersion}`);
        }
    } else if (s.table_id === 0x3C) {
        const m = s.downloadDataMessage.decode();
        console.log(`ddb module=${m.moduleId} version=${m.moduleVersion} block=${m.blockNumber} length=${m.blockDataByte.length}`);
    }
});

fs.createReadStream(process.argv[3]).pipe(connector);
connector.pipe(packets);
packets.pipe(sections);
sections.on("data", () => {});  // nothing further down the chain

// The stand-in engine's drawing: its own colour table and, for each element of the document, one
// update batch (dtvGraphic_BeginUpdatePeer; the fill of its box, its text; the exposure of its box;
// dtvGraphic_EndUpdatePeer). A DRCS resource the document references (a name ending ".drcs") goes
// to dtvDRCS_LoadPeer before the text is drawn. Each fault (a box outside the 960 x 540 view, a
// DRCS resource the host refuses) logs one "bmlengine: ..." line; what is valid is drawn.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "document.h"

namespace bmlengine {

// The colour table's entries 0-15 (alpha, Y, Cb, Cr; BT.709 studio range): the eight full-level
// colours, 8 transparent, the seven half-level ones.
constexpr int kColourEntries = 16;
void ColourTable(uint8_t out[kColourEntries][4]);
// Loads the table (SetCLUT 0-15 and its exposure, in a batch of its own).
void LoadColourTable();

// True when the name is a DRCS resource's; LoadDrcs hands its bytes to the host.
bool IsDrcsResource(const std::string& name);
void LoadDrcs(const std::string& name, const std::vector<uint8_t>& bytes);

// Draws the document: the colour table, then each element in its own batch. The elements drawn
// are kept (DocumentElements) until the next document or ForgetDocument.
void DrawDocument(const std::vector<uint8_t>& document);
const std::vector<Element>& DocumentElements();
void ForgetDocument();
// One element in one batch (background index as `index` when not -1).
void DrawElement(const Element& e, int32_t index = -1);
// Redraws a box with a colour index in one batch (fill and exposure only): the key press's redraw.
void DrawBox(const Element& e, int32_t index);

}  // namespace bmlengine

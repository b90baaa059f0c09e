// Start values that fit the figure's size. The distances a new command starts with (the soft
// selection's fall-off, the mirror's tolerance, the arrows' steps of translate and inflate)
// suit a figure of Poser's scale, 0.5 to 2 units tall; on a figure far outside that range they
// are scaled by its height when the command is added in the window. Stacks, projects and
// recipes keep the values they hold (or the start values for keys they leave out).
#pragma once

namespace tarvel {

class TMultiObjData;
class TStackCommand;

// The largest extent of the box around every vertex of the edit state; 0 without vertices.
double FigureHeight(const TMultiObjData& live);
// The factor for the start distances of a figure of this height: the height itself when it is
// below 0.5 or above 2 units, else 1 (also for a state without vertices).
double StartDistanceScale(double height);
// Multiplies the start distances of a command just created by `scale`, each kept within the
// limits of its control; kinds without such distances are left as they are.
void FitStartDistances(TStackCommand& command, double scale);

}  // namespace tarvel

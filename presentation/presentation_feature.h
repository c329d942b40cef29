#pragma once
// The client's visuals: the follow camera and its neighbours, the graphics quality components
// and the shapes that stand in for entities. The client's start-up calls it; a map server never does.
void RegisterClientPresentation();

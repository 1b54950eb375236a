# Sources of this subsystem, added to marovi_core.

say SysGetPPid()

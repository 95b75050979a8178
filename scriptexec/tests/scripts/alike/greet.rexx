/* Greets the person named first in the one argument string. */
parse arg name rest
if name = '' then name = 'world'
say 'Hello,' name'!'
say 'rest: ['rest']'
say 'words:' words(arg(1)) 'arg():' arg()

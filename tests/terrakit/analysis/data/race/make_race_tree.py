#!/usr/bin/env python3
"""Writes the race data tree beside this script: python3 make_race_tree.py"""
import os
import time

R = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'pathmark', 'spot')
os.makedirs(os.path.join(R, 'desert24'), exist_ok=True)
os.makedirs(os.path.join(R, 'noriders'), exist_ok=True)


def write(name, text):
    with open(os.path.join(R, name), 'w', newline='') as out:
        out.write(text)


def feed(messenger, messages):
    lines = ['<?xml version="1.0" encoding="utf-8"?>',
             '<response><feedMessageResponse><count>%d</count><feed><id>0abc</id><name>Desert</name></feed>'
             % len(messages), '<messages>']
    for i, (t, lat, lon) in enumerate(reversed(messages)):
        lines.append('<message clientUnixTime="0"><id>%d</id><messengerId>%s</messengerId><unixTime>%d</unixTime>'
                     '<messageType>TRACK</messageType><latitude>%s</latitude><longitude>%s</longitude>'
                     '<dateTime>%s</dateTime></message>'
                     % (len(messages) - i, messenger, t, lat, lon, time.strftime('%Y-%m-%dT%H:%M:%S+0000', time.gmtime(t))))
    lines.append('</messages></feedMessageResponse></response>')
    return '\n'.join(lines) + '\n'


write('eventlist.csv', 'Desert 24,desert24,2026-01-01\r\n' + 'Long Event,' + 'x' * 589 + '\n'
      + 'Spring Enduro,spring26,2026-04-01\n')
write('activelist.csv', 'Desert 24,desert24,2026-01-01\n')
write('desert24/desert24.csv', '''event:
Desert 24
starttime:
1767225650 the gun
riders:
Ann%20Lee,0000FF,extra
Bob,ff00
Gone%20Rider,ffffff
event:
Not,a,rider
''')
write('noriders/noriders.csv', '''event:
No Riders Yet
starttime:
1767225650
''')
write('desert24/Ann Lee.spot',
      feed('0-111', [(1767225600, 33.50, -111.25), (1767225660, 33.51, -111.24), (1767225720, 33.52, -111.23)]))
write('desert24/Bob.spot', feed('0-222', [(1767225700, 33.40, -111.30), (1767225760, 33.41, -111.29)]))
write('desert24/desert24.kml', '''<?xml version="1.0" encoding="UTF-8"?>
<kml xmlns="http://www.opengis.net/kml/2.2"><Document><name>Desert 24 route</name>
<Placemark><name>Route</name><LineString><coordinates>-111.25,33.50,0 -111.24,33.51,0 -111.23,33.52,0 -111.29,33.41,0</coordinates></LineString></Placemark>
</Document></kml>
''')
write('desert24/desert24check.kml', '''<?xml version="1.0" encoding="UTF-8"?>
<kml xmlns="http://www.opengis.net/kml/2.2"><Document><name>Desert 24 checkpoints</name>
<Placemark><name>CP1</name><Point><coordinates>-111.24,33.51,0</coordinates></Point></Placemark>
<Placemark><name>CP2</name><Point><coordinates>-111.29,33.41,0</coordinates></Point></Placemark>
</Document></kml>
''')

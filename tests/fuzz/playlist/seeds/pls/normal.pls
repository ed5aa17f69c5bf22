[playlist]
File1=/m/a.mp3
Title1=T
Artist1=A
Lenght1=65
File2=rel/b.zip
NumberOfEntries=2

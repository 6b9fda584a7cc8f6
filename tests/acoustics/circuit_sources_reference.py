# The two amplifiers of circuit_fixtures.h two_amplifiers() in ngspice: the
# values circuit_test.cpp compares with. Run: python3 circuit_sources_reference.py
import subprocess, cmath, math
freqs=[100.0,1000.0,5000.0]
V1=cmath.rect(2,math.radians(30)); V2=cmath.rect(1.5,math.radians(-45))
def g1(i): return cmath.rect(0.5+0.25*i,-0.3*i)
def g2(i): return cmath.rect(1.2-0.2*i,0.4+0.2*i)
def run(joined, e1, e2, f):
    net=f"""multi
V1 1 0 AC {abs(e1)} {math.degrees(cmath.phase(e1))}
R1 1 2 4.7
L1 2 3 1m
RD1 3 4 6.2
LD1 4 0 0.5m
V2 5 0 AC {abs(e2)} {math.degrees(cmath.phase(e2))}
C1 5 6 10u
RD2 6 7 3.6
LD2 7 0 0.1m
R2 6 0 20
{'R3 3 6 10' if joined else ''}
.control
set numdgt=15
ac lin 1 {f} {f}
wrdata /tmp/out.txt v(3) v(6) i(v1) i(v2)
.endc
.end
"""
    open('/tmp/n.cir','w').write(net)
    subprocess.run(['ngspice','-b','/tmp/n.cir'],capture_output=True)
    vals=open('/tmp/out.txt').read().split()
    nums=[float(x) for x in vals]
    # wrdata: f re im per vector
    v3=complex(nums[1],nums[2]); v6=complex(nums[4],nums[5]); i1=complex(nums[7],nums[8]); i2=complex(nums[10],nums[11])
    return v3,v6,e1/-i1 if e1!=0 else None, e2/-i2 if e2!=0 else None, i1, i2
for joined in (False,True):
    print("joined" if joined else "apart")
    for i,f in enumerate(freqs):
        e1=V1*g1(i); e2=V2*g2(i)
        v3,v6,z1,z2,_,_=run(joined,e1,e2,f)
        print(f"    {{{f:g}, {{{v3.real:.12g}, {v3.imag:.12g}}}, {{{v6.real:.12g}, {v6.imag:.12g}}}, {{{z1.real:.12g}, {z1.imag:.12g}}}, {{{z2.real:.12g}, {z2.imag:.12g}}}}},")
# driving-point impedance of V2 with V1 at 0 V, joined, at 1000 Hz
v3,v6,z1,z2,i1,i2=run(True,0,1,1000.0)
print("dp V2", 1/-i2)
v3,v6,z1,z2,i1,i2=run(True,1,0,1000.0)
print("dp V1", 1/-i1)
